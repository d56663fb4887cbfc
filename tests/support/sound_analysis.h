// Test support that listens to sound as a player hears it: reads a WAV file
// the program wrote, cuts its sound into notes and measures each note's
// fundamental (by zero crossings and by the peak of its spectrum), length,
// RMS, peak and runs of zero samples, and finds a made sequence of notes
// among the notes heard. The measures are computed from the samples alone,
// never from values of the code that played them.
// Costs: a pass over the sound for the notes; an FFT (zero-padded to a power
// of two) per note measured by its spectrum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A sound as read from a WAV file: 16-bit frames, channels interleaved.
struct FHeardSound
{
    uint32_t Rate = 0;
    uint32_t Channels = 0;
    std::vector<int16_t> Samples;

    size_t Frames() const { return Channels ? Samples.size() / Channels : 0; }
};

// Reads a 16-bit PCM WAV file; false, with the reason in Why, when it is no
// such file. A data chunk longer than the file (a writer that did not close
// it) is taken as far as the file goes.
bool ReadWavFile(const std::string& Path, FHeardSound& Sound, std::string& Why);

// The frames First..First+Count of Sound, mixed to one channel (the mean of
// the channels).
std::vector<int16_t> MonoOf(const FHeardSound& Sound, size_t First = 0, size_t Count = size_t(-1));

// The fundamental of a tone, in hertz, by its zero crossings: the rising
// crossings (with a hysteresis of a tenth of the peak, each placed between
// its two samples) counted over the time between the first and the last.
// 0 when fewer than three crossings are found.
double ZeroCrossingHertz(const int16_t* Samples, size_t Count, uint32_t Rate);
// The frequency of the highest peak of the spectrum (Hann window, zero
// padded, the peak placed between bins by a parabola), in hertz.
double SpectralPeakHertz(const int16_t* Samples, size_t Count, uint32_t Rate);

double RootMeanSquare(const int16_t* Samples, size_t Count);
// The largest magnitude among the samples (32768 for -32768).
int32_t PeakMagnitude(const int16_t* Samples, size_t Count);
// The samples at full scale (32767 or -32768): a clipped mix.
size_t FullScaleSamples(const int16_t* Samples, size_t Count);

// Where a tone of Hertz starts in Sound (mixed to one channel), in seconds:
// the sound is measured in windows of 20 ms (Hann, a step of 5 ms) by its
// level at Hertz (the amplitude a sine of that frequency would have), and a
// tone starts where that level rises above MinAmplitude after it stayed
// below half of it for at least MinGapSeconds. Other tones more than 100 Hz
// away hardly count.
std::vector<double> ToneOnsets(const FHeardSound& Sound, double Hertz, double MinAmplitude,
                               double MinGapSeconds = 0.05);

// A run of exact zero samples.
struct FZeroRun
{
    size_t Start = 0;
    size_t Length = 0;
};
// The runs of at least MinLength zero samples, in order.
std::vector<FZeroRun> ZeroRuns(const int16_t* Samples, size_t Count, size_t MinLength = 1);

// A note heard: where it sounds (frames of the sound it was cut from) and
// what it measures.
struct FHeardNote
{
    size_t Start = 0;
    size_t Frames = 0;
    double Seconds = 0;
    double Hertz = 0;         // by zero crossings, over the note's middle
    double SpectralHertz = 0; // by the spectrum's peak, over the note's middle
    double Rms = 0;
    int32_t Peak = 0;
    // The longest run of zero samples in any channel between the note's
    // first and last 2 ms (a sounding note has none longer than a sample or
    // two where its wave crosses zero).
    size_t LongestZeroRun = 0;
};

struct FNoteCutOptions
{
    // Quieter than this (RMS over 2 ms) is no sound.
    double SilenceRms = 100.0;
    // Within sound, the level falling below this part of the level on both
    // sides (10 ms each way) ends one note and starts the next: made notes
    // fade in and out, and two that follow each other meet at a dip.
    double DipRatio = 0.25;
    // Shorter sounds are no notes (clicks, the tails of a cut).
    double MinSeconds = 0.02;
};

// Cuts the sound into notes: sounding stretches, split where their level
// dips. Samples that belong to runs of zeros do not count towards the level,
// so a gap of zeros inside a note does not cut it (it shows in the note's
// LongestZeroRun instead).
std::vector<FHeardNote> CutNotes(const FHeardSound& Sound, const FNoteCutOptions& Options = {});

// A note as it was made (Hertz 0: a pause).
struct FMadeNote
{
    double Hertz = 0;
    double Seconds = 0;
};

// Where the sounding notes of Made (its pauses left out) follow each other
// among Heard, each within Tolerance (a part: 0.01 is 1 %) of its made
// frequency by zero crossings and, unless LengthTolerance is negative,
// within LengthTolerance of its made length: the index of the first heard
// note, or -1. The search starts at heard note From.
long FindNoteSequence(const std::vector<FHeardNote>& Heard, const std::vector<FMadeNote>& Made,
                      double Tolerance, size_t From = 0, double LengthTolerance = -1);

// One line per note ("0.250 s 440.1 Hz ..."), for failure messages.
std::string DescribeNotes(const std::vector<FHeardNote>& Notes, size_t First = 0, size_t Count = size_t(-1));
