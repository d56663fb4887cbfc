// Test support for the engine audio subsystem: the framework test world with
// a viewport on its player controller (view target: the player's pawn), the
// sound engine started by the subsystem's own Init over the held audio sink
// (host media), and a current map whose events are long silences that tests
// attach to sounds. The game clock is the fixture's Clock, set by the tests.
#pragma once

#include "core/tests/support/game_clock.h"
#include "framework/ai/patterns.h"

#include <optional>

#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/world/tests/support/test_player.h"
#include "framework/tests/support/framework_world.h"
#include "sound/zuna/audio/zuna_audio_subsystem.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <memory>

class ATestZunaZone : public TNeutralActorSlots<AZoneInfo>
{
    DECLARE_CLASS(ATestZunaZone, AZoneInfo, 0, Core)
public:
    ATestZunaZone() {}
};

class ATestZunaMusic : public TNeutralActorSlots<AEMusic>
{
    DECLARE_CLASS(ATestZunaMusic, AEMusic, 0, Core)
public:
    ATestZunaMusic() {}
};

class ATestZunaPattern : public TNeutralActorSlots<AEPattern>
{
    DECLARE_CLASS(ATestZunaPattern, AEPattern, 0, Core)
public:
    ATestZunaPattern() {}
};

class ATestZunaTrigger : public TNeutralActorSlots<AESoundTrigger>
{
    DECLARE_CLASS(ATestZunaTrigger, AESoundTrigger, 0, Core)
public:
    ATestZunaTrigger() {}
};

class ZunaAudioTest : public ObjectSystemTest
{
public:
    static constexpr s32 EventCount = 16;

protected:
    void SetUp() override;
    void TearDown() override;

    // A sound on event Index (editor id 0x2000 + Index), its event cached.
    USound* MakeSound(const char* Name, s32 Index);
    // A plain actor of the world at Location.
    AActor* MakeActor(const char* Name, const FVector& Location = FVector(0, 0, 0, 0));
    // One frame: the level time and the game clock move by Seconds, then Update.
    void Frame(float Seconds = 0.1f);
    s32 Count(AActor* Actor, u8 Kind) const;
    UPackage* Pkg() const;

    std::unique_ptr<FFrameworkWorld> World;
    UTestViewport* Viewport = nullptr;
    UZunaAudioSubsystem* Audio = nullptr;
    ScopedSoundDebugCapture Debug;
    FCapturingOutput Log;
    // The game clock in either program (real time in the single-player one).
    std::optional<ScopedGameClock> Clock;

private:
    FOutputDevice* SavedLog = nullptr;
};
