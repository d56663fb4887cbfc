// The framework's triggers and messengers: event triggers, the
// communication box and its message lists, sound triggers and music.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/canvas.h"
#include "engine/world/controller.h"
#include "engine/world/collision/trace_hit.h"

class UEListNode;
class UESList;

class AEEventTrigger : public AActor
{
    DECLARE_CLASS(AEEventTrigger, AActor, 0, Tarsis)
public:
    AEEventTrigger() {}
    FName GetEventNameA() override { return EventNameA; } // 96
    FName GetEventNameB() override { return EventNameB; } // 98
};

// AECommunicationBox::BoxFlags bits.
enum ECommunicationBoxFlags : u32
{
    CBF_Blink = 0x1, // the HUD's blink phase
    CBF_Hold = 0x2,  // show nothing new; the transmissions of kinds 3, 4 and 7 keep the box open
    CBF_Idle = 0x4,  // nothing was shown at the last timer
};

// The actor that carries radio and objective messages to the player: script
// queues message objects, the box shows one per timer expiry (playing its
// sound on the player's pawn and waiting for its duration), files each shown
// message into a history list by kind (four of them capped at five), drops
// history entries after a few seconds, rotates the kind-9 list every five
// seconds and drives the HUD's blink phase. A tick walks no list.
class AECommunicationBox : public AActor
{
    DECLARE_CLASS(AECommunicationBox, AActor, 0, Tarsis)
public:
    // Creates the six lists and SideNode.
    AECommunicationBox();

    void DestroyObject() override { AActor::DestroyObject(); } // 9
    // The box clock, the histories' expiry, the kind-9 rotation, the blink
    // phase, then the actor tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32
    // The actor's timer, with ShowNextMessage before the "Timer" event.
    void UpdateTimers(float DeltaTime) override; // 77
    // Shows the oldest queued message and files it by kind; with nothing to
    // show (or on hold) polls again in 0.5 s.
    void ShowNextMessage();

    // Shows Text in the HUD message box for Seconds; the pattern, kind, sound
    // and priority are not used.
    void ShowMessage(UObject* Pattern, u8 Kind, const char* Text, float Seconds, s32 Sound, u8 Priority);

    DECLARE_NATIVE(ShowMessage)    // 561
    DECLARE_NATIVE(SumCurrentList) // 562

    UESList* KindThreeHistory;
    UESList* KindTwoHistory;
    UESList* KindOneSixHistory;
    UESList* KindFiveEightHistory;
    UESList* IncomingMessages; // oldest first
    UESList* KindNineHistory;
    UEListNode* KindNineCursor; // the kind-9 entry shown now
    u32 BoxWordA;
    s32 KindTwoCount;
    s32 KindOneSixCount;
    s32 KindNineCount;
    s32 KindFiveEightCount;
    float BoxClock; // seconds, advanced by the tick
    u8 CurrentKind;
    u8 CurrentSubKind;
    s32 CurrentValue;
    float BlinkTimer;
    u32 BoxFlags; // ECommunicationBoxFlags
    UEListNode* SideNode;
    u32 BoxWordsB[3];
    float RotationValue;
    s32 RotationCount;
    u32 BoxWordsC[3];
    s32 ListChangeMarker; // 0 whenever an entry leaves a capped list
    u32 BoxWordD;
    TArray<FString> BoxStrings;
};

class AESoundTrigger : public AActor
{
    DECLARE_CLASS(AESoundTrigger, AActor, 0, Tarsis)
public:
    AESoundTrigger() {}

    u32 TriggerFlags; // bit 2: enabled (its ambient may start)
};

class AEMusic : public AActor
{
    DECLARE_CLASS(AEMusic, AActor, 0, Tarsis)
public:
    AEMusic() {}

    // Bit 1 (MUSIC_HoldsGroupMusic): the groups' music requests wait; bit 3:
    // quiet mode (the player's quiet steps and "Play_Switch_STMove" are not
    // played); bit 4: the ambient sounds are playing.
    u32 SoundMode;
};
// AEMusic::SoundMode bit, set by script while a music state of its own (a
// scene's, say) must not be replaced: an AI group that falls calm keeps its
// music request until no music actor of the level info holds it.
constexpr u32 MUSIC_HoldsGroupMusic = 0x2;
