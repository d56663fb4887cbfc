/*
 * Reads 16-bit WAV files and measures what is in them, so that tests can check sound by its notes.
 * ReadWavFile fills an FHeardSound with interleaved samples; CutNotes mixes it to mono, splits it
 * at silences and level dips, and measures each piece with the pitch, level and zero-run
 * functions. FindNoteSequence then looks for an expected melody among those notes, and
 * DescribeNotes prints them. ToneOnsets works apart from the notes, following one known frequency
 * through the whole sound.
 */
#include "tests/support/sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Zero runs shorter than this are where a wave crosses zero.
constexpr size_t kCrossingZeros = 3;
// The spectrum's resolution: the padded length is at least so many times the
// note's (and at most kMaxTransform).
constexpr size_t kPadding = 8;
// About 24 seconds of samples at 44100 Hz; SpectralPeakHertz drops what lies beyond it.
constexpr size_t kMaxTransform = size_t(1) << 20;
// The part of a note left out at each end for its frequency.
constexpr double kNoteEdgePart = 0.1;

// Built byte by byte, so neither the host's byte order nor the alignment of Bytes matters.
uint32_t LittleWord(const unsigned char* Bytes)
{
    return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 | uint32_t(Bytes[3]) << 24;
}

uint16_t LittleHalf(const unsigned char* Bytes)
{
    return uint16_t(Bytes[0] | Bytes[1] << 8);
}

// In-place radix-2 transform; Data's size is a power of two.
void Transform(std::vector<std::complex<double>>& Data)
{
    const size_t N = Data.size();
    // Puts Data in bit-reversed order. j is i with its bits mirrored, counted up by carrying from
    // the top bit down: for N = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges
    // each pair once; without that test the second visit would undo the first.
    for (size_t i = 1, j = 0; i < N; ++i)
    {
        size_t Bit = N >> 1;
        for (; j & Bit; Bit >>= 1)
            j ^= Bit;
        j ^= Bit;
        if (i < j) std::swap(Data[i], Data[j]);
    }
    // Joins transforms of half the length into ones of Length, doubling until the whole array is
    // one. This needs the bit-reversed order made above.
    for (size_t Length = 2; Length <= N; Length <<= 1)
    {
        const std::complex<double> Turn = std::polar(1.0, -2.0 * kPi / double(Length));
        for (size_t Start = 0; Start < N; Start += Length)
        {
            std::complex<double> W = 1.0;
            for (size_t k = 0; k < Length / 2; ++k, W *= Turn)
            {
                const std::complex<double> Even = Data[Start + k];
                const std::complex<double> Odd = Data[Start + k + Length / 2] * W;
                Data[Start + k] = Even + Odd;
                Data[Start + k + Length / 2] = Even - Odd;
            }
        }
    }
}

// Per frame: whether it lies in a run of zero frames (every channel zero)
// long enough not to be a crossing.
std::vector<bool> ZeroRunFrames(const FHeardSound& Sound)
{
    const size_t Frames = Sound.Frames();
    std::vector<bool> Zero(Frames, false);
    size_t Run = 0;
    // The extra step at f == Frames counts as not silent, which closes a run that reaches the end
    // of the sound.
    for (size_t f = 0; f <= Frames; ++f)
    {
        bool Silent = f < Frames;
        for (uint32_t c = 0; Silent && c < Sound.Channels; ++c)
            Silent = Sound.Samples[f * Sound.Channels + c] == 0;
        if (Silent)
        {
            ++Run;
            continue;
        }
        // The run covers f - Run to f - 1: zeros at 10, 11 and 12 are marked at f = 13, while only
        // two in a row stay false.
        if (Run >= kCrossingZeros) std::fill(Zero.begin() + long(f - Run), Zero.begin() + long(f), true);
        Run = 0;
    }
    return Zero;
}
} // namespace

// Walks the chunks after the 12-byte RIFF header and returns at the first "data" chunk. Chunks
// other than "fmt " and "data" are skipped. On false, Why holds the reason, and Sound may already
// carry the channels and rate.
bool ReadWavFile(const std::string& Path, FHeardSound& Sound, std::string& Why)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
    {
        Why = Path + " cannot be read";
        return false;
    }
    const std::vector<unsigned char> Bytes{std::istreambuf_iterator<char>(In),
                                           std::istreambuf_iterator<char>()};
    if (Bytes.size() < 12 || std::string(Bytes.begin(), Bytes.begin() + 4) != "RIFF" ||
        std::string(Bytes.begin() + 8, Bytes.begin() + 12) != "WAVE")
    {
        Why = Path + " is no WAV file";
        return false;
    }
    bool Format = false;
    for (size_t At = 12; At + 8 <= Bytes.size();)
    {
        const std::string Id(Bytes.begin() + long(At), Bytes.begin() + long(At) + 4);
        const size_t Size = LittleWord(&Bytes[At + 4]);
        const size_t Body = At + 8;
        const size_t Rest = Bytes.size() - Body;
        if (Id == "fmt ")
        {
            // Format tag 1 is plain PCM. The 16 bytes needed here hold every field that is read,
            // so longer format chunks pass as well.
            if (Size < 16 || Rest < 16 || LittleHalf(&Bytes[Body]) != 1 ||
                LittleHalf(&Bytes[Body + 14]) != 16)
            {
                Why = Path + " holds no 16-bit PCM";
                return false;
            }
            Sound.Channels = LittleHalf(&Bytes[Body + 2]);
            Sound.Rate = LittleWord(&Bytes[Body + 4]);
            // A zero channel count or rate leaves Format false, so the data chunk is refused
            // before anything divides by Channels.
            Format = Sound.Channels > 0 && Sound.Rate > 0;
        }
        else if (Id == "data")
        {
            if (!Format)
            {
                Why = Path + " has its data before its format";
                return false;
            }
            // A writer that has not closed the file yet leaves the size short.
            const size_t Length = Size == 0 || Size > Rest ? Rest : Size;
            // Keeps whole frames only: 10 bytes of stereo are 5 samples, of which 4 are kept.
            Sound.Samples.resize(Length / 2 / Sound.Channels * Sound.Channels);
            for (size_t i = 0; i < Sound.Samples.size(); ++i)
                Sound.Samples[i] = int16_t(LittleHalf(&Bytes[Body + 2 * i]));
            return true;
        }
        // RIFF chunks are padded to an even length, so a body of 5 bytes takes up 6.
        At = Body + Size + (Size & 1);
    }
    Why = Path + " has no data chunk";
    return false;
}

std::vector<int16_t> MonoOf(const FHeardSound& Sound, size_t First, size_t Count)
{
    const size_t Frames = Sound.Frames();
    // First is clamped before Count, so that Frames - First cannot wrap below zero.
    First = std::min(First, Frames);
    Count = std::min(Count, Frames - First);
    std::vector<int16_t> Mono(Count);
    for (size_t f = 0; f < Count; ++f)
    {
        int32_t Sum = 0;
        for (uint32_t c = 0; c < Sound.Channels; ++c)
            Sum += Sound.Samples[(First + f) * Sound.Channels + c];
        // The cast keeps the division signed; with the unsigned channel count a negative sum would
        // turn into a huge value.
        Mono[f] = int16_t(Sum / int32_t(Sound.Channels));
    }
    return Mono;
}

// Counts upward zero crossings and divides the whole periods between the first and the last by
// their time. Returns 0 for silence or fewer than three crossings.
double ZeroCrossingHertz(const int16_t* Samples, size_t Count, uint32_t Rate)
{
    // After a crossing the wave must fall below minus a tenth of its peak before another counts,
    // so small ripples around zero add none.
    const double Hysteresis = PeakMagnitude(Samples, Count) / 10.0;
    bool Below = false;
    size_t Crossings = 0;
    double First = 0, Last = 0;
    for (size_t i = 1; i < Count; ++i)
    {
        if (Samples[i] < -Hysteresis) Below = true;
        if (!Below || Samples[i - 1] > 0 || Samples[i] <= 0) continue;
        // Places the crossing between the two samples by a straight line: from -100 to 300 it lies
        // 0.25 of a sample after i - 1.
        const double Time = double(i - 1) + double(-Samples[i - 1]) / double(Samples[i] - Samples[i - 1]);
        if (Crossings++ == 0) First = Time;
        Last = Time;
        Below = false;
    }
    if (Crossings < 3) return 0;
    // Crossings bound one period fewer than their number: 11 crossings over 1000 samples at 44100
    // Hz give 10 * 44100 / 1000 = 441 Hz.
    return double(Crossings - 1) * Rate / (Last - First);
}

// Finds the strongest bin of a windowed, zero-padded transform, then refines it between bins.
// Unlike the crossing count it gives the strongest partial, which need not be the pitch of the
// whole wave.
double SpectralPeakHertz(const int16_t* Samples, size_t Count, uint32_t Rate)
{
    if (Count < 4) return 0;
    size_t N = 1;
    // Padding makes the bins finer: 4410 samples need at least 35280, so N becomes 65536 and a bin
    // is about 0.67 Hz at 44100 Hz.
    while (N < Count * kPadding && N < kMaxTransform)
        N <<= 1;
    Count = std::min(Count, N);
    std::vector<std::complex<double>> Data(N, 0.0);
    // The Hann window fades both ends to zero, so the cut edges of the note do not smear over the
    // spectrum.
    for (size_t i = 0; i < Count; ++i)
        Data[i] = Samples[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(Count - 1)));
    Transform(Data);
    // Nothing below 20 Hz is heard as a pitch.
    const size_t Lowest = std::max<size_t>(1, size_t(20.0 * double(N) / Rate));
    size_t Peak = Lowest;
    // Starting at bin 1 or above and stopping short of N / 2 - 1 leaves a neighbour on each side
    // of Peak for the fit below.
    for (size_t k = Lowest; k < N / 2 - 1; ++k)
        if (std::abs(Data[k]) > std::abs(Data[Peak])) Peak = k;
    // The small addend keeps the logarithm finite for an empty bin.
    const double A = std::log(std::abs(Data[Peak - 1]) + 1e-9);
    const double B = std::log(std::abs(Data[Peak]) + 1e-9);
    const double C = std::log(std::abs(Data[Peak + 1]) + 1e-9);
    const double Curve = A - 2 * B + C;
    // The top of the parabola through the three logarithms, in bins from Peak: 1, 3, 2 give a
    // Curve of -3 and an Offset of about 0.17. A flat curve has no top, so the bin itself is used.
    const double Offset = Curve != 0 ? 0.5 * (A - C) / Curve : 0.0;
    return (double(Peak) + Offset) * Rate / double(N);
}

double RootMeanSquare(const int16_t* Samples, size_t Count)
{
    if (Count == 0) return 0;
    double Sum = 0;
    for (size_t i = 0; i < Count; ++i)
        Sum += double(Samples[i]) * Samples[i];
    return std::sqrt(Sum / double(Count));
}

int32_t PeakMagnitude(const int16_t* Samples, size_t Count)
{
    int32_t Peak = 0;
    // Widened before abs, since the magnitude of -32768 does not fit in 16 bits.
    for (size_t i = 0; i < Count; ++i)
        Peak = std::max(Peak, std::abs(int32_t(Samples[i])));
    return Peak;
}

size_t FullScaleSamples(const int16_t* Samples, size_t Count)
{
    return size_t(
        std::count_if(Samples, Samples + Count, [](int16_t S) { return S == 32767 || S == -32768; }));
}

std::vector<FZeroRun> ZeroRuns(const int16_t* Samples, size_t Count, size_t MinLength)
{
    std::vector<FZeroRun> Runs;
    size_t Run = 0;
    // As in ZeroRunFrames, one step past the end closes a last run. The samples 5, 0, 0, 7 give
    // one run, starting at 1 with length 2.
    for (size_t i = 0; i <= Count; ++i)
    {
        if (i < Count && Samples[i] == 0)
        {
            ++Run;
            continue;
        }
        // A MinLength of 0 is taken as 1; otherwise each non-zero sample could add an empty run.
        if (Run >= std::max<size_t>(MinLength, 1)) Runs.push_back({i - Run, Run});
        Run = 0;
    }
    return Runs;
}

// Works in hops of about a millisecond: measure the level of each hop, mark sounding hops and
// dips, reduce each dip to one cut, then turn every sounding stretch between cuts into notes.
// Notes come out in time order.
std::vector<FHeardNote> CutNotes(const FHeardSound& Sound, const FNoteCutOptions& Options)
{
    std::vector<FHeardNote> Notes;
    const size_t Frames = Sound.Frames();
    const size_t Hop = std::max<size_t>(1, Sound.Rate / 1000);
    if (Frames < 4 * Hop) return Notes;
    const std::vector<int16_t> Mono = MonoOf(Sound);
    // Frames in zero runs are left out of the level, so a short dropout inside a note does not
    // look like a dip; LongestZeroRun reports it instead.
    const std::vector<bool> Zero = ZeroRunFrames(Sound);

    // The level every millisecond: the RMS over 2 ms of the frames outside
    // runs of zeros.
    const size_t Hops = Frames / Hop;
    std::vector<double> Level(Hops, 0.0);
    for (size_t k = 0; k < Hops; ++k)
    {
        const size_t Centre = k * Hop + Hop / 2;
        const size_t From = Centre >= Hop ? Centre - Hop : 0;
        const size_t To = std::min(Frames, Centre + Hop);
        double Sum = 0;
        size_t Counted = 0;
        for (size_t f = From; f < To; ++f)
            if (!Zero[f])
            {
                Sum += double(Mono[f]) * Mono[f];
                ++Counted;
            }
        Level[k] = Counted ? std::sqrt(Sum / double(Counted)) : 0.0;
    }

    // Boundaries: silence, and within sound the lowest point of each dip.
    const size_t Side = 10;
    std::vector<bool> Sounding(Hops), Dip(Hops, false);
    for (size_t k = 0; k < Hops; ++k)
    {
        Sounding[k] = Level[k] > Options.SilenceRms;
        // Hops within Side of either end lack a full neighbourhood and are never dips.
        if (!Sounding[k] || k < Side || k + Side >= Hops) continue;
        const double Before = *std::max_element(Level.begin() + long(k - Side), Level.begin() + long(k));
        const double After =
            *std::max_element(Level.begin() + long(k + 1), Level.begin() + long(k + Side + 1));
        // Taking the quieter side requires sound on both sides to be louder, so a plain fade or
        // attack is no dip. With a ratio of 0.5 and sides of 1000 and 600, the level must be under
        // 300.
        Dip[k] = Level[k] < Options.DipRatio * std::min(Before, After);
    }
    std::vector<size_t> Cuts; // hops where one note ends and the next starts
    for (size_t k = 0; k < Hops;)
    {
        if (!Dip[k])
        {
            ++k;
            continue;
        }
        // Neighbouring dip hops give a single cut at their lowest level. Cuts are therefore in
        // ascending order, which the walk with Cut below relies on.
        size_t Lowest = k;
        for (; k < Hops && Dip[k]; ++k)
            if (Level[k] < Level[Lowest]) Lowest = k;
        Cuts.push_back(Lowest);
    }

    const size_t MinFrames = size_t(Options.MinSeconds * Sound.Rate);
    auto AddNote = [&](size_t Start, size_t End)
    {
        // A piece that is too short is dropped, not joined to its neighbour.
        if (End <= Start || End - Start < MinFrames) return;
        FHeardNote Note;
        Note.Start = Start;
        Note.Frames = End - Start;
        Note.Seconds = double(Note.Frames) / Sound.Rate;
        // Pitch is measured on the middle 80 percent, away from attack and release: of 4410
        // frames, 441 are left off at each end.
        const size_t Edge = size_t(double(Note.Frames) * kNoteEdgePart);
        const int16_t* Middle = Mono.data() + Start + Edge;
        const size_t MiddleCount = Note.Frames - 2 * Edge;
        Note.Hertz = ZeroCrossingHertz(Middle, MiddleCount, Sound.Rate);
        Note.SpectralHertz = SpectralPeakHertz(Middle, MiddleCount, Sound.Rate);
        Note.Rms = RootMeanSquare(Mono.data() + Start, Note.Frames);
        // Taken from the interleaved channels and not from Mono, where opposite channels would
        // cancel each other.
        Note.Peak =
            PeakMagnitude(Sound.Samples.data() + Start * Sound.Channels, Note.Frames * Sound.Channels);
        // Two hops at each end are left out, so that silence at the note's borders is not reported
        // as a dropout. Each channel is searched alone, which finds a gap in one while the other
        // sounds.
        const size_t Inner = 2 * Hop;
        if (Note.Frames > 2 * Inner)
            for (uint32_t c = 0; c < Sound.Channels; ++c)
            {
                std::vector<int16_t> Channel;
                for (size_t f = Start + Inner; f < End - Inner; ++f)
                    Channel.push_back(Sound.Samples[f * Sound.Channels + c]);
                for (const FZeroRun& Run : ZeroRuns(Channel.data(), Channel.size()))
                    Note.LongestZeroRun = std::max(Note.LongestZeroRun, Run.Length);
            }
        Notes.push_back(Note);
    };
    // Shared by all stretches: each cut is visited once, as both lists run forward in time.
    size_t Cut = 0;
    for (size_t k = 0; k < Hops;)
    {
        if (!Sounding[k])
        {
            ++k;
            continue;
        }
        size_t End = k;
        while (End < Hops && Sounding[End])
            ++End;
        // The stretch k..End, cut at its dips.
        size_t Start = k * Hop;
        for (; Cut < Cuts.size() && Cuts[Cut] < End; ++Cut)
        {
            if (Cuts[Cut] < k) continue;
            const size_t At = Cuts[Cut] * Hop + Hop / 2;
            AddNote(Start, At);
            Start = At;
        }
        AddNote(Start, std::min(Frames, End * Hop));
        k = End;
    }
    return Notes;
}

// Returns the index in Heard where the melody first matches without gaps, or -1. Tolerances are
// fractions of the made value: 0.01 at 440 Hz allows 4.4 Hz.
long FindNoteSequence(const std::vector<FHeardNote>& Heard, const std::vector<FMadeNote>& Made,
                      double Tolerance, size_t From, double LengthTolerance)
{
    // Rests are dropped, because CutNotes makes no note of silence; a melody of rests alone is not
    // found.
    std::vector<FMadeNote> Sounding;
    for (const FMadeNote& Note : Made)
        if (Note.Hertz > 0) Sounding.push_back(Note);
    if (Sounding.empty()) return -1;
    auto Near = [](double Heard, double Made, double Part) { return std::abs(Heard - Made) <= Part * Made; };
    // Written as a sum, since subtracting the sizes would wrap when fewer notes were heard than
    // made.
    for (size_t Start = From; Start + Sounding.size() <= Heard.size(); ++Start)
    {
        bool Match = true;
        for (size_t j = 0; Match && j < Sounding.size(); ++j)
        {
            const FHeardNote& Note = Heard[Start + j];
            // A negative LengthTolerance turns the length check off.
            Match = Near(Note.Hertz, Sounding[j].Hertz, Tolerance) &&
                    (LengthTolerance < 0 || Near(Note.Seconds, Sounding[j].Seconds, LengthTolerance));
        }
        if (Match) return long(Start);
    }
    return -1;
}

std::string DescribeNotes(const std::vector<FHeardNote>& Notes, size_t First, size_t Count)
{
    std::string Text;
    // A Count of size_t(-1) means all notes and is tested apart, as adding First to it would wrap.
    const size_t End = std::min(Notes.size(), Count == size_t(-1) ? Notes.size() : First + Count);
    for (size_t i = First; i < End; ++i)
    {
        const FHeardNote& N = Notes[i];
        char Line[160];
        std::snprintf(
            Line, sizeof(Line),
            "note %zu at frame %zu: %.3f s, %.2f Hz (spectrum %.2f Hz), rms %.0f, peak %d, zero run %zu\n", i,
            N.Start, N.Seconds, N.Hertz, N.SpectralHertz, N.Rms, N.Peak, N.LongestZeroRun);
        Text += Line;
    }
    return Text.empty() ? "no notes\n" : Text;
}

// Slides a 20 ms window in 5 ms steps and measures the strength of the one frequency in it. A tone
// already present at the start gives no onset, since the level must first fall.
std::vector<double> ToneOnsets(const FHeardSound& Sound, double Hertz, double MinAmplitude,
                               double MinGapSeconds)
{
    std::vector<double> Onsets;
    if (Sound.Rate == 0) return Onsets;
    const std::vector<int16_t> Mono = MonoOf(Sound);
    // At 44100 Hz the window is 882 samples and the step 220.
    const size_t Window = size_t(0.02 * Sound.Rate);
    const size_t Step = std::max<size_t>(1, size_t(0.005 * Sound.Rate));
    std::vector<double> Hann(Window);
    double Gain = 0.0;
    for (size_t i = 0; i < Window; ++i)
    {
        Hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(Window - 1));
        Gain += Hann[i];
    }
    // One sample's turn at the wanted frequency; multiplying by its powers computes a single
    // spectrum bin without a whole transform.
    const std::complex<double> Turn = std::polar(1.0, -2.0 * kPi * Hertz / double(Sound.Rate));
    bool Sounding = true; // until the level has been low for the gap
    double QuietSince = 0.0;
    for (size_t At = 0; At + Window <= Mono.size(); At += Step)
    {
        std::complex<double> Sum = 0.0, W = 1.0;
        for (size_t i = 0; i < Window; ++i, W *= Turn)
            Sum += double(Mono[At + i]) * Hann[i] * W;
        // A sine of amplitude A gives a sum of A * Gain / 2.
        const double Level = 2.0 * std::abs(Sum) / Gain;
        const double Time = double(At) / double(Sound.Rate);
        // Quiet begins under half of MinAmplitude, but an onset needs all of it. With 1000, levels
        // from 500 to 999 change nothing, so a wavering tone is not counted twice.
        if (Level < MinAmplitude / 2)
        {
            if (Sounding) QuietSince = Time;
            Sounding = false;
        }
        else if (!Sounding && Level >= MinAmplitude && Time - QuietSince >= MinGapSeconds)
        {
            // Time is the window's start, so the tone itself may begin up to 20 ms later.
            Onsets.push_back(Time);
            Sounding = true;
        }
    }
    return Onsets;
}
