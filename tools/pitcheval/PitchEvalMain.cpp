/*
 * Measures how well the instrument's analysis does on notes whose pitch is known beforehand. main
 * reads the options, then runs the sound font, the synthetic tones and a timing pass as asked.
 * Font samples and tones take the same path: a buffer ending in one extra 0 goes to analyseOne,
 * which runs sampledecoding::analyse and sets the pitch and loop it finds against separate
 * measurements from finepitch. Worker threads fill a results vector sized beforehand, one slot per
 * job, and the printing starts after they have joined.
 */
#include "FinePitch.h"
#include "SoundFont.h"

#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

// kettlewax_pitcheval: runs the instrument's own analysis over the melodic samples of a sound
// font and over synthetic tones, and prints how often the pitch is right (by pitch band), how
// it goes wrong (octaves, fifths), how far a held note's loop strays from the pitch heard just
// before it, and how long the analysis of a 30-second stereo file takes next to its decoding.
// The font's root keys (a zone's root-key override or the sample's original pitch, less the
// sample's pitch correction and the zone's tuning) are the truth.

namespace
{
const char* const defaultFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct Result
{
    juce::String name;
    double rate = 0.0, truthHz = 0.0, foundHz = 0.0;
    double loopCents = std::nan (""); // loop against the stretch before it; NaN when not measured
    bool confirmed = true; // a second estimator agrees with the truth within 50 cents
    bool sustaining = false; // its loop within 12 dB of its loudest part
};

// Positive when measured is the higher: 880 against 440 gives +1200. Both must be above 0, so
// callers test for a missing pitch (0) first.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

// The order matters: printTally uses the value as an index into its six counts, and evaluateFont
// lists as a miss whatever comes after within50.
enum class Verdict
{
    within25,
    within50,
    octave,
    fifth,
    other,
    none
};

/** Off by whole octaves, or by a fifth or twelfth (3:2, 3:1 and their octaves), within 50 cents. */
Verdict judge (double foundHz, double truthHz)
{
    // A pitch of 0 means none was found, and it has to leave here because the logarithm below has
    // no finite value for it.
    if (foundHz <= 0.0)
        return Verdict::none;
    const double error = cents (foundHz, truthHz);
    if (std::abs (error) <= 25.0)
        return Verdict::within25;
    if (std::abs (error) <= 50.0)
        return Verdict::within50;
    // The distance to the nearest whole octave: an error of -1230 cents is -1.025 octaves, 30
    // cents from -1, so it counts as an octave. Rounding to 0 octaves can't pass here, since
    // errors up to 50 cents have returned already.
    const double octaves = error / 1200.0;
    if (std::abs (octaves - std::round (octaves)) * 1200.0 <= 50.0)
        return Verdict::octave;
    // Taking away a twelfth (about 1902 cents) up or down must leave whole octaves. A fifth up,
    // 702 cents, leaves -1200 and matches; a fourth up, 498 cents, matches through the second
    // value, as 498 + 1902 = 2400.
    for (const double twelfth : { 1200.0 * std::log2 (3.0), -1200.0 * std::log2 (3.0) })
    {
        const double fifths = (error - twelfth) / 1200.0;
        if (std::abs (fifths - std::round (fifths)) * 1200.0 <= 50.0)
            return Verdict::fifth;
    }
    return Verdict::other;
}

// Sums the channels without dividing, so a stereo buffer can come out twice as loud. The range
// must lie inside the buffer; an end at or before begin gives an empty vector.
std::vector<float> monoOf (const juce::AudioBuffer<float>& buffer, int begin, int end)
{
    std::vector<float> mono ((size_t) juce::jmax (0, end - begin), 0.0f);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = begin; i < end; ++i)
            mono[(size_t) (i - begin)] += buffer.getSample (channel, i);
    return mono;
}

/** The pitch heard just before the loop (its mean over up to half a second) against the loop
    played round, every part of it and its wrap alike; NaN when either is too short to measure. */
double loopAgainstAttack (const PreparedSample& sample, int startOffset)
{
    if (sample.loopLength <= 0 || sample.pitchHz <= 0.0f)
        return std::nan ("");

    const double rate = sample.sampleRate;
    const int s = sample.loopStart;
    // At 48 kHz this reaches back 24000 samples from the loop, but not past the onset, so silence
    // before the note stays out. A loop that starts before the onset leaves an empty stretch,
    // which measures as 0 and ends as NaN.
    const int before = juce::jmax (startOffset, s - (int) (rate * 0.5));
    const double attack = finepitch::meanPitch (monoOf (sample.buffer, before, s), rate, sample.pitchHz);

    // The same window length that meanPitch works with: at 48 kHz and 50 Hz, 40 ms is 1920 samples
    // but four periods are 3840, so 3840 is taken. One such window beyond the loop lets the
    // measurement run across the wrap.
    const int window = (int) juce::jmax (rate * 0.04, 4.0 * rate / sample.pitchHz);
    auto round = finepitch::repeated (monoOf (sample.loop, 0, sample.loopLength), sample.loopLength + window);
    // repeated may return more than was asked for; the cut keeps the extra turns of the loop from
    // weighing on the mean.
    round.resize ((size_t) (sample.loopLength + window));
    const double loop = finepitch::meanPitch (round, rate, sample.pitchHz);

    return attack > 0.0 && loop > 0.0 ? cents (loop, attack) : std::nan ("");
}

/** Whether the note holds: its loop within 12 dB of its loudest 50 ms. */
bool sustains (const PreparedSample& sample)
{
    if (sample.loopLength <= 0)
        return false;
    const double rate = sample.sampleRate;
    // The last sample is the trailing 0 and is left out. Windows advance by half their length,
    // 1200 samples at 48 kHz, so a short peak isn't split between two windows without a third
    // covering it.
    const int window = (int) (rate * 0.05), length = sample.buffer.getNumSamples() - 1;
    double loudest = 0.0;
    for (int from = 0; from + window <= length; from += window / 2)
        for (int channel = 0; channel < sample.buffer.getNumChannels(); ++channel)
            loudest = juce::jmax (loudest, (double) sample.buffer.getRMSLevel (channel, from, window));
    double loop = 0.0;
    for (int channel = 0; channel < sample.loop.getNumChannels(); ++channel)
        loop = juce::jmax (loop, (double) sample.loop.getRMSLevel (channel, 0, sample.loopLength));
    // -12 dB is a factor of about 0.25: with a loudest window of 0.4 the loop needs an RMS of
    // about 0.1. Both sides take the louder channel, so a note panned to one side is judged by
    // that side.
    return loop >= loudest * std::pow (10.0, -12.0 / 20.0);
}

/** The buffer as the loader builds it (playable samples plus a trailing 0). A looped sample
    shorter than two seconds is played out through its own loop to two seconds, as a player of
    the font would hold it. */
juce::AudioBuffer<float> asLoaded (const soundfont::Sample& sample)
{
    const int length = sample.audio.getNumSamples();
    // A loop under 32 frames is treated as no loop, here and in the copy below; the two tests must
    // agree, or the copy would read past the end of the source.
    const int loopSize = sample.loopEnd - sample.loopStart;
    const int wanted = loopSize >= 32 ? juce::jmax (length, (int) (2.0 * sample.sampleRate)) : length;

    juce::AudioBuffer<float> buffer (sample.audio.getNumChannels(), wanted + 1);
    buffer.clear();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* source = sample.audio.getReadPointer (channel);
        float* out = buffer.getWritePointer (channel);
        // Past the loop's end the index wraps: with a loop from 100 to 400, output 400 reads frame
        // 100 and output 750 reads 100 + 650 % 300 = 150. This also replaces whatever the source
        // holds after its loop, even when the sample is longer than two seconds.
        for (int i = 0; i < wanted; ++i)
            out[i] =
                source[i < sample.loopEnd || loopSize < 32 ? i : sample.loopStart + (i - sample.loopStart) % loopSize];
    }
    return buffer;
}

// Takes the buffer over, and expects its last sample to be the extra 0 that asLoaded and synthetic
// both add. It runs on several threads at once, so it works on its own PreparedSample and touches
// no shared state.
Result analyseOne (juce::String name, juce::AudioBuffer<float> buffer, double rate, double truthHz)
{
    PreparedSample sample;
    sample.buffer = std::move (buffer);
    sample.sampleRate = rate;
    // Must come before the reads below: the pitch and the loop that they use are taken from sample
    // after this call.
    sampledecoding::analyse (sample);

    Result result;
    result.name = std::move (name);
    result.rate = rate;
    result.truthHz = truthHz;
    result.foundHz = sample.pitchHz;
    const int onset = findStartOffset (sample.buffer, rate);
    result.loopCents = loopAgainstAttack (sample, onset);
    result.sustaining = sustains (sample);
    const int length = sample.buffer.getNumSamples() - 1;
    // A quarter of the way from the onset to the end, to get past the attack. With an onset of 0
    // and 96000 samples at 48 kHz, the stretch runs from 24000 to 33600, twice the 100 ms that the
    // estimator needs.
    const int from = onset + (length - onset) / 4;
    const double second =
        finepitch::differenceEstimate (monoOf (sample.buffer, from, juce::jmin (length, from + (int) (rate * 0.2))),
                                       rate);
    // Compared with the truth and not with the pitch found, so a wrong answer from the instrument
    // doesn't take a sample out of the confirmed group.
    result.confirmed = second > 0.0 && std::abs (cents (second, truthHz)) <= 50.0;
    return result;
}

// Calls job once for each index from 0 to count - 1, in no fixed order and from several threads. A
// job must therefore write only to its own slot. threads has to be at least 1, or nothing runs.
template <typename Job>
void runInParallel (int count, int threads, Job job)
{
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&]
            {
                // The atomic increment hands out the old value, so no two workers get the same
                // index, and a slow job doesn't hold up the others.
                for (int i = next++; i < count; i = next++)
                    job (i);
            });
    // The workers hold references to next, count and job, so they have to finish before this
    // function returns.
    for (auto& worker : workers)
        worker.join();
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return std::nan ("");
    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::lround (fraction * (double) (values.size() - 1));
    return values[index];
}

struct Band
{
    const char* name;
    double low, high;
};

// low belongs to the band and high to the next one. The ranges meet without gaps, so a note is
// counted in a single band; a change to one edge needs the same change in its neighbour.
const Band bands[] = { { "   < 100 Hz", 0.0, 100.0 },     { " 100-250 Hz", 100.0, 250.0 },
                       { " 250-500 Hz", 250.0, 500.0 },   { "  0.5-1 kHz", 500.0, 1000.0 },
                       { "    1-2 kHz", 1000.0, 2000.0 }, { "  2-4.3 kHz", 2000.0, 4300.0 },
                       { "  > 4.3 kHz", 4300.0, 1e9 } };

void printTally (const char* label, const std::vector<const Result*>& results)
{
    int counts[6] = {};
    for (const auto* result : results)
        ++counts[(int) judge (result->foundHz, result->truthHz)];
    // At least 1, so that an empty group prints zeros instead of dividing by zero.
    const double total = juce::jmax (1.0, (double) results.size());
    // The second percentage adds the first count to its own, as a note within 25 cents is also
    // within 50. From that column on, the shares of a group that isn't empty add up to 100 but for
    // rounding.
    std::printf ("%-12s %6d %8.1f %8.1f %7.1f %7.1f %7.1f %6.1f\n",
                 label,
                 (int) results.size(),
                 100.0 * counts[0] / total,
                 100.0 * (counts[0] + counts[1]) / total,
                 100.0 * counts[2] / total,
                 100.0 * counts[3] / total,
                 100.0 * counts[4] / total,
                 100.0 * counts[5] / total);
}

void printLoops (const char* label, const std::vector<Result>& results)
{
    // Two lines are printed: first for all measured loops, then for those of sustaining notes.
    // Results whose loop offset is NaN are left out of both, and they must be, since NaN would
    // break the order that sorting relies on.
    for (const bool onlySustaining : { false, true })
    {
        std::vector<double> offsets;
        for (const auto& result : results)
            if (! std::isnan (result.loopCents) && (result.sustaining || ! onlySustaining))
                offsets.push_back (std::abs (result.loopCents));
        // With no offsets the three figures print as NaN; max_element would return the end
        // iterator then, which can't be dereferenced.
        std::printf (
            "%s loop vs the half second before it, |cents| over %d %s: median %.2f, 90th percentile %.2f, max %.2f\n",
            label,
            (int) offsets.size(),
            onlySustaining ? "sustaining notes" : "loops",
            percentile (offsets, 0.5),
            percentile (offsets, 0.9),
            offsets.empty() ? std::nan ("") : *std::max_element (offsets.begin(), offsets.end()));
    }
}

void printReport (const char* title, const std::vector<Result>& results)
{
    // The column titles are passed as arguments, so the percent signs in them are printed as they
    // are and not read as formats.
    std::printf ("\n%s\n%-12s %6s %8s %8s %7s %7s %7s %6s\n",
                 title,
                 "band",
                 "notes",
                 "%<=25c",
                 "%<=50c",
                 "%oct",
                 "%fifth",
                 "%other",
                 "%none");
    std::vector<const Result*> all;
    for (const auto& band : bands)
    {
        std::vector<const Result*> inBand;
        for (const auto& result : results)
            if (result.truthHz >= band.low && result.truthHz < band.high)
                inBand.push_back (&result);
        // Empty bands are dropped from the table, while the three summary rows further down are
        // printed even when they hold no notes.
        if (! inBand.empty())
            printTally (band.name, inBand);
    }
    std::vector<const Result*> inRange, below2k, above2k;
    for (const auto& result : results)
    {
        if (result.truthHz < 4300.0)
            inRange.push_back (&result);
        (result.truthHz < 2000.0 ? below2k : above2k).push_back (&result);
    }
    printTally ("< 2 kHz", below2k);
    printTally (">= 2 kHz", above2k);
    printTally ("all <4.3kHz", inRange);
    printLoops ("  ", results);
}

std::vector<Result> evaluateFont (const juce::File& file, int threads, bool listMisses)
{
    soundfont::Font font;
    // An empty vector stands for failure, and main turns it into exit code 1.
    if (! soundfont::read (file, font))
    {
        std::cerr << "cannot read the sound font " << file.getFullPathName() << std::endl;
        return {};
    }
    std::printf ("%s: %d melodic samples (skipped: %d drum-only, %d unpitched, %d whose zones disagree on the root)\n",
                 file.getFileName().toRawUTF8(),
                 (int) font.samples.size(),
                 font.skippedDrums,
                 font.skippedUnpitched,
                 font.skippedAmbiguous);

    // Sized before the threads start: the jobs assign to separate elements, and the vector must
    // not grow or move meanwhile.
    std::vector<Result> results (font.samples.size());
    runInParallel ((int) font.samples.size(),
                   threads,
                   [&] (int i)
                   {
                       const auto& sample = font.samples[(size_t) i];
                       // rootMidi may carry a fraction: 69 gives 440 Hz, 60 gives about 261.63 Hz,
                       // and 60.02 lies 2 cents above that.
                       const double truth = 440.0 * std::exp2 ((sample.rootMidi - 69.0) / 12.0);
                       results[(size_t) i] = analyseOne (sample.name, asLoaded (sample), sample.sampleRate, truth);
                   });

    // Lists a sample for its pitch or for its loop. A NaN loop offset fails the comparison, so a
    // sample without a measured loop appears only if its pitch is off. In the output "?" marks a
    // root that the second estimator didn't confirm, and "s" a sustaining note.
    if (listMisses)
        for (const auto& result : results)
            if (judge (result.foundHz, result.truthHz) > Verdict::within50 || std::abs (result.loopCents) > 5.0)
                std::printf ("  %s%s %-22s %6.0f Hz  truth %9.2f  found %9.2f  (%+8.1f c)  loop %+7.2f c\n",
                             result.confirmed ? " " : "?",
                             result.sustaining ? "s" : " ",
                             result.name.toRawUTF8(),
                             result.rate,
                             result.truthHz,
                             result.foundHz,
                             result.foundHz > 0 ? cents (result.foundHz, result.truthHz) : 0.0,
                             result.loopCents);
    return results;
}

//==============================================================================
juce::AudioBuffer<float> synthetic (int shape, double hz, double rate, double seconds)
{
    const int length = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (1, length + 1);
    buffer.clear();
    float* out = buffer.getWritePointer (0);
    // Shape 0 is a pure sine; otherwise harmonics are added up to 0.45 of the rate, below the
    // Nyquist limit, so none fold back as false pitches. At 22050 Hz a 4000 Hz tone gets two. The
    // loop below stops at 40 even where more would fit.
    const int harmonics = shape == 0 ? 1 : juce::jmax (1, (int) (0.45 * rate / hz));
    for (int i = 0; i < length; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        double value = 0.0;
        for (int h = 1; h <= juce::jmin (harmonics, 40); ++h)
            value += std::sin (h * phase) / h;
        out[i] = (float) (0.3 * value);
    }
    return buffer;
}

std::vector<Result> evaluateSynthetic (int threads, bool listMisses)
{
    struct Job
    {
        juce::String name;
        int shape;
        double hz, rate;
    };
    std::vector<Job> jobs;
    // 18 notes, three tunings, two shapes and five rates. The limits below drop just the highest
    // note tuned up, about 4296 Hz; the lowest tuned down is about 30.08 Hz and stays. That leaves
    // 530 tones.
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double midi = 23.0; midi <= 108.0; midi += 5.0)
            for (double detune : { 0.0, -0.45, 0.45 })
                for (int shape : { 0, 1 })
                {
                    const double hz = 440.0 * std::exp2 ((midi + detune - 69.0) / 12.0);
                    if (hz < 30.0 || hz > 4200.0)
                        continue;
                    jobs.push_back (
                        { juce::String (shape == 0 ? "sine " : "saw ") + juce::String (hz, 1), shape, hz, rate });
                }

    std::vector<Result> results (jobs.size());
    runInParallel ((int) jobs.size(),
                   threads,
                   [&] (int i)
                   {
                       const auto& job = jobs[(size_t) i];
                       results[(size_t) i] =
                           analyseOne (job.name, synthetic (job.shape, job.hz, job.rate, 3.0), job.rate, job.hz);
                   });

    double worst = 0.0;
    int within10 = 0;
    for (const auto& result : results)
    {
        // A tone with no pitch found counts as a huge error, so it fails the 10-cent test and
        // shows up plainly in the worst figure.
        const double error = result.foundHz > 0.0 ? std::abs (cents (result.foundHz, result.truthHz)) : 1e9;
        within10 += error <= 10.0 ? 1 : 0;
        if (listMisses && (error > 10.0 || std::abs (result.loopCents) > 3.0))
            std::printf ("  %-12s at %6.0f Hz: found %9.2f (%+8.1f c)  loop %+7.2f c\n",
                         result.name.toRawUTF8(),
                         result.rate,
                         result.foundHz,
                         result.foundHz > 0 ? cents (result.foundHz, result.truthHz) : 0.0,
                         result.loopCents);
        worst = juce::jmax (worst, error);
    }
    std::printf (
        "\nSynthetic sines and saws, 30 Hz to 4.2 kHz, on and 45 cents off semitones, at 22.05 to 192 kHz: %d tones, %.1f %% within 10 cents, worst %.1f cents\n",
        (int) results.size(),
        100.0 * within10 / juce::jmax (1, (int) results.size()),
        worst);
    return results;
}

//==============================================================================
/** A 30-second stereo held note at 48 kHz, like a long recorded sample. */
juce::File writeLongFile()
{
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kettlewax-pitcheval-30s-stereo.wav");
    const double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, (int) (30.0 * rate));
    // The fixed seed gives the same noise on each run, so timings are taken over the same audio.
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // The second channel is shifted by 0.2 radians, so the two channels aren't copies of
            // each other.
            const double t = i / rate, phase = juce::MathConstants<double>::twoPi * 110.0 * t + 0.2 * channel;
            const double tone = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase);
            // The decay brings the tone to about 22 % of its starting level after 30 seconds, exp
            // (-1.5), with noise of at most 0.001 on top.
            audio.setSample (channel,
                             i,
                             (float) (0.3 * tone * std::exp (-0.05 * t) + 0.002 * (random.nextFloat() - 0.5f)));
        }

    // A JUCE output stream appends to a file that exists, so a file left from an earlier run has
    // to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. It is destroyed when the function returns, which
    // completes the file before timeLongFile decodes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

void timeLongFile()
{
    const auto file = writeLongFile();
    using Clock = std::chrono::steady_clock;
    std::vector<double> decoding, analysis;
    for (int run = 0; run < 7; ++run)
    {
        // A new PreparedSample for each run, so that no run starts from the results of the one
        // before.
        PreparedSample sample;
        const auto t0 = Clock::now();
        if (sampledecoding::decodeFile (file, sample).failed())
            return;
        const auto t1 = Clock::now();
        sampledecoding::analyse (sample);
        // The onset search is counted as part of the analysis time; its result isn't needed here.
        juce::ignoreUnused (findStartOffset (sample.buffer, sample.sampleRate));
        const auto t2 = Clock::now();
        decoding.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
        analysis.push_back (std::chrono::duration<double, std::milli> (t2 - t1).count());
    }
    file.deleteFile();
    // The median of seven keeps one slow run, such as a first read from disk, from shifting the
    // figures.
    const double decode = percentile (decoding, 0.5), analyse = percentile (analysis, 0.5);
    std::printf ("\n30 s stereo 48 kHz WAV, median of 7: decoding %.1f ms, analysis %.1f ms (%.2f x decoding)\n",
                 decode,
                 analyse,
                 analyse / decode);
}
} // namespace

// Returns 0 when done, 1 when the font gave no results and 2 for an argument it doesn't know. An
// option that needs a value but comes last also ends in the usage text.
int main (int argc, char** argv)
{
    juce::String fontPath = defaultFont;
    bool listMisses = false, fontOnly = false, syntheticOnly = false;
    int threads = 6;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--font" && i + 1 < argc)
            fontPath = argv[++i];
        else if (argument == "--threads" && i + 1 < argc)
            threads = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--misses")
            listMisses = true;
        else if (argument == "--font-only")
            fontOnly = true;
        else if (argument == "--synthetic-only")
            syntheticOnly = true;
        else
        {
            std::cerr
                << "usage: kettlewax_pitcheval [--font FILE.sf2] [--threads N] [--misses] [--font-only | --synthetic-only]\n"
                   "  --font     the sound font whose melodic samples are analysed (default "
                << defaultFont
                << ")\n"
                   "  --misses   list every sample read more than 50 cents off or whose loop strays over 5 cents\n";
            return 2;
        }
    }

    if (! syntheticOnly)
    {
        // A relative path is taken from the working directory; getChildFile uses an absolute one,
        // such as the default, as it stands.
        const juce::File font (juce::File::getCurrentWorkingDirectory().getChildFile (fontPath));
        const auto results = evaluateFont (font, threads, listMisses);
        // This ends the program before the synthetic tones and the timing, even when those were
        // due as well.
        if (results.empty())
            return 1;
        printReport ("Sound-font samples by their root key:", results);
        std::vector<Result> confirmed;
        for (const auto& result : results)
            if (result.confirmed)
                confirmed.push_back (result);
        printReport ("The same, only the samples whose root a second estimator confirms:", confirmed);
    }

    if (! fontOnly)
    {
        const auto results = evaluateSynthetic (threads, listMisses);
        printLoops ("Synthetic tones:", results);
        timeLongFile();
    }
    return 0;
}
