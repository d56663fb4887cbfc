// The reverb controller. The SAS core has one reverb unit, fed by every
// hardware voice with a reverb send; the project's presets set its type,
// delay, feedback and wet volumes. Changing the type abruptly would click, so
// the controller cross-fades over 0.2 s: the wet volume of the current preset
// falls to zero at 0.1 s, where the type and parameters switch, and the new
// preset's wet volume rises back to full at 0.2 s. Selecting a new preset
// while a fade runs re-targets it without restarting its clock.
//
// One controller exists, created on first use by the renderer (game thread) or
// the audio thread, which updates it every output quarter and destroys it when
// it ends; both hold the ring mutex around it. It lives in static storage and
// keeps its stopwatch in place, so the audio thread never touches the heap.
#pragma once

#include "sound/zuna/objects/settings.h"

// {id, SAS type (-1 off; 6 and 7 take delay and feedback), delay, feedback,
// wet left, wet right (0..4096)}: the words of a project preset.
struct SND_tdstReverbValues
{
    s32 lId;
    s32 lType;
    s32 lDelay;
    s32 lFeedback;
    s32 lWetLeft;
    s32 lWetRight;
};

class SndReverbFader
{
public:
    // Programs SAS: reverb off, dry and wet paths on, wet volume full.
    SndReverbFader();
    // Wet volume 0, reverb off; the stopwatch stops.
    ~SndReverbFader();
    SndReverbFader(const SndReverbFader&) = delete;
    SndReverbFader& operator=(const SndReverbFader&) = delete;

    // Ignores a negative id, the active or target id and an id the project does
    // not define; otherwise targets the preset of that id (the no-reverb preset
    // for 0), starts the fade's stopwatch unless a fade runs, and updates.
    void vSelectPreset(s32 lId);
    // One step of the fade; nothing while no fade runs.
    void vUpdate();

    bool bIsFading() const { return bStopwatchRunning; }

    SND_tdstReverbValues stTarget;
    SND_tdstReverbValues stActive;

private:
    void vStopStopwatch();

    // The fade's stopwatch: its start on the system clock, in microseconds.
    bool bStopwatchRunning = false;
    u64 ullStopwatchStart = 0;
};

// The controller, created when there is none. Callers hold the ring mutex.
SndReverbFader* SND_fn_pGetReverbFader();
// The controller when it exists, else null.
SndReverbFader* SND_fn_pFindReverbFader();
// Destroys the controller when there is one.
void SND_fn_vDestroyReverbFader();
