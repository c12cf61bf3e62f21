/*
 * Checks a written library by loading its presets into real instruments and measuring what they
 * play. The preset folder and the manifest are compared in both directions, then each listed
 * preset is played as a single note, as a chord and without effects, and finally a new instrument
 * must start on the default preset. Pitch is found in two steps: the instrument's own detector
 * gives a coarse value, and a correlation search close to it gives the fine one. Each check prints
 * its result and returns a failure count, which the entry point adds up.
 */
#include "LibraryCheck.h"

#include "Manifest.h"
#include "KettlewaxProcessorProbe.h"
#include "state/ContentFolders.h"
#include "state/SampleAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace factory
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int velocity = 100;
    constexpr double pitchWindowSeconds = 32768 / rate; // detectPitch reads its middle 16384
    constexpr double tailSeconds = 0.4;

    constexpr float silentPeak = 0.01f; // -40 dBFS
    constexpr float silentRms = 0.00316f; // -50 dBFS
    constexpr float kneeLevel = 0.9f; // where the output limiter's soft knee begins
    // Brief peaks may reach the knee; a preset fails when more than a tenth of its samples before
    // the release are there.
    constexpr double maximumShareInKnee = 0.1;
    constexpr double toleranceCents = 10.0;
    constexpr double coarseToleranceCents = 60.0; // detectPitch's own error grows with the pitch

    // One rendered performance. Both marks are frame indexes into the audio: where the pitch
    // window starts and where the notes are released.
    struct Take
    {
        juce::AudioBuffer<float> audio;
        int measureStart = 0, noteOff = 0;
    };

    struct Levels
    {
        float peak = 0.0f, rms = 0.0f;
        double shareInKnee = 0.0;
        bool finite = true;
    };

    // Makes a new instrument for each take, so no tail or held note from one measurement reaches
    // the next. On failure it returns null and puts the reason in problem.
    std::unique_ptr<KettlewaxAudioProcessor> loadFresh (const juce::File& preset, bool effectsOn, juce::String& problem)
    {
        auto processor = std::make_unique<KettlewaxAudioProcessor>();
        if (! partsOf (*processor).presetLibrary.loadPresetFile (preset, true))
        {
            problem = "does not load";
            return nullptr;
        }

        // Done after loading, as the preset would otherwise bring its own value back.
        if (! effectsOn)
            if (auto* allFx = partsOf (*processor).parameters.getParameter (ParamIDs::allFx))
                allFx->setValueNotifyingHost (0.0f);

        processor->setPlayConfigDetails (0, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    /** Holds the notes past the pitch window (which starts after the attack), then releases them. */
    Take play (KettlewaxAudioProcessor& processor, std::initializer_list<int> notes)
    {
        // The attack comes from the loaded preset in milliseconds. It counts for at most 1.5 s,
        // which just covers the longest attack in the factory table, Frozen Shimmer's 1500 ms. For
        // a 1 ms attack the window starts near frame 4848 and the release comes near 38128, one
        // block after the window ends.
        const double attackSeconds = partsOf (processor).parameterValues.get (ParamIDs::attack) * 0.001;
        Take take;
        take.measureStart = (int) ((juce::jmin (attackSeconds, 1.5) + 0.1) * rate);
        take.noteOff = take.measureStart + (int) (pitchWindowSeconds * rate) + blockSize;
        const int total = take.noteOff + (int) (tailSeconds * rate);
        // Rounds up so that the tail is complete: 57328 frames need 112 blocks, which hold 57344.
        const int numBlocks = (total + blockSize - 1) / blockSize;

        take.audio.setSize (2, numBlocks * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            const int first = b * blockSize;
            for (int note : notes)
            {
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
                // True for exactly one block: a release at frame 38128 falls in block 74, which
                // starts at 37888, at offset 240.
                if (first <= take.noteOff && take.noteOff < first + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), take.noteOff - first);
            }

            block.clear();
            processor.processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                take.audio.copyFrom (channel, first, block, channel, 0, blockSize);
        }

        return take;
    }

    // Peak and finiteness cover the whole take including the tail. RMS and the knee share stop at
    // the release, so that a fading tail does not dilute them.
    Levels measureLevels (const Take& take)
    {
        Levels levels;
        double sum = 0.0;
        int inKnee = 0;

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* data = take.audio.getReadPointer (channel);
            for (int i = 0; i < take.audio.getNumSamples(); ++i)
            {
                const float x = data[i];
                // Tracked separately because a NaN fails the comparison inside jmax and would
                // leave no trace in the peak.
                levels.finite = levels.finite && std::isfinite (x);
                levels.peak = juce::jmax (levels.peak, std::abs (x));
                if (i < take.noteOff)
                {
                    sum += (double) x * x;
                    inKnee += std::abs (x) >= kneeLevel ? 1 : 0;
                }
            }
        }

        // The factor 2 counts both channels, since the sums run over left and right together.
        levels.rms = (float) std::sqrt (sum / (2.0 * take.noteOff));
        levels.shareInKnee = inKnee / (2.0 * take.noteOff);
        return levels;
    }

    struct Pitch
    {
        float coarse = 0.0f; // the instrument's detectPitch
        double fine = 0.0; // refined over several periods
    };

    // Gives about 1 when the signal repeats after lag samples, whatever its level, and 0 for
    // silence, where the small constant prevents 0 / 0. It reads x up to index span + lag - 1,
    // which the caller must provide.
    double normalisedCorrelation (const float* x, int span, int lag)
    {
        double products = 0.0, a = 0.0, b = 0.0;
        for (int i = 0; i < span; ++i)
        {
            products += (double) x[i] * x[i + lag];
            a += (double) x[i] * x[i];
            b += (double) x[i + lag] * x[i + lag];
        }
        return products / std::sqrt (a * b + 1.0e-12);
    }

    /** The period near the coarse one, measured at the correlation peak of k periods
        (k periods of about 20 ms), which divides the interpolation error by k. */
    double refinePitch (const juce::AudioBuffer<float>& mono, float coarseHz)
    {
        // Written as a negation so that a NaN is turned away as well as zero and negative values.
        if (! (coarseHz > 0.0f))
            return 0.0;

        const double period = rate / coarseHz;
        // At 261.63 Hz a period is 183.47 samples and 960 / 183.47 gives 5 periods, centred on a
        // lag of about 917.3. Notes with periods longer than 20 ms still use one.
        const int periods = juce::jmax (1, (int) (0.02 * rate / period));
        const double centre = periods * period;
        const int reach = (int) std::ceil (0.03 * centre) + 2; // about +-50 cents
        const int lagMax = (int) centre + reach + 1;
        // Leaves room for the largest lag plus one, which the interpolation reads, and for half a
        // period at each end, where the flattened signal is not filled in.
        const int span = mono.getNumSamples() - lagMax - 1 - 2 * (juce::roundToInt (period) / 2 + 1);
        if (span < 1024)
            return 0.0;

        // Divide out the loudness contour (RMS over exactly one period), so a decaying note
        // does not pull the correlation peak towards longer lags.
        const int n = mono.getNumSamples();
        const int half = juce::jmax (1, juce::roundToInt (period) / 2);
        // Running sum of squares: the energy of any stretch is the difference of two entries, so
        // the moving RMS needs no inner loop.
        std::vector<double> energy ((size_t) n + 1, 0.0);
        const float* raw = mono.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            energy[(size_t) i + 1] = energy[(size_t) i] + (double) raw[i] * raw[i];

        std::vector<float> flat ((size_t) n, 0.0f);
        for (int i = half; i < n - half; ++i)
        {
            const double rms = std::sqrt ((energy[(size_t) (i + half)] - energy[(size_t) (i - half)]) / (2 * half));
            flat[(size_t) i] = rms > 1.0e-9 ? (float) (raw[i] / rms) : 0.0f;
        }

        const float* x = flat.data() + half;
        int best = (int) centre;
        // Below the lowest possible correlation of -1, so the first lag tried is accepted.
        double bestValue = -2.0;
        for (int lag = (int) centre - reach; lag <= (int) centre + reach; ++lag)
        {
            const double value = normalisedCorrelation (x, span, lag);
            if (value > bestValue)
            {
                bestValue = value;
                best = lag;
            }
        }

        // Fits a parabola through the peak and its two neighbours to find the lag between samples.
        // With 0.90, 0.98 and 0.94, den is -0.12 and the shift is 0.5 * -0.04 / -0.12, about +0.17
        // samples. When the three are level there is no curve to fit and the whole lag stands.
        const double p = normalisedCorrelation (x, span, best - 1), s = normalisedCorrelation (x, span, best + 1);
        const double den = p - 2.0 * bestValue + s;
        const double lag = std::abs (den) > 1.0e-12 ? best + 0.5 * (p - s) / den : best;
        return rate * periods / lag;
    }

    // Adds both channels without halving; the fine search is normalised, so the higher level does
    // not change its result. The window ends before the release because play() holds the notes one
    // block longer.
    Pitch measurePitch (const Take& take)
    {
        const int length = (int) (pitchWindowSeconds * rate);
        juce::AudioBuffer<float> window (1, length);
        window.copyFrom (0, 0, take.audio, 0, take.measureStart, length);
        window.addFrom (0, 0, take.audio, 1, take.measureStart, length);

        Pitch pitch;
        pitch.coarse = detectPitch (window, rate);
        pitch.fine = refinePitch (window, pitch.coarse);
        return pitch;
    }

    // A pitch that could not be measured comes back as 0 and gets a distance beyond both
    // tolerances. For scale, 443 Hz against 440 Hz is about 11.8 cents, already too far for the
    // fine limit.
    double centsBetween (double measured, double intended)
    {
        return measured > 0.0 ? 1200.0 * std::log2 (measured / intended) : 99999.0;
    }

    juce::String decibels (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -120.0f), 1); }

    int checkPreset (const juce::File& root, const juce::File& preset, const ManifestEntry& entry)
    {
        juce::String problem;
        // Each load runs only if the one before succeeded, so testing the last pointer covers all
        // three, and problem holds the first reason.
        auto withEffects = loadFresh (preset, true, problem);
        auto forChord = withEffects != nullptr ? loadFresh (preset, true, problem) : nullptr;
        auto withoutEffects = forChord != nullptr ? loadFresh (preset, false, problem) : nullptr;
        if (withoutEffects == nullptr)
        {
            std::cout << "FAIL " << entry.name << ": " << problem << std::endl;
            return 1;
        }

        juce::StringArray faults;
        if (partsOf (*withEffects).sampleStore.getSampleName() != entry.sampleName)
            faults.add ("plays \"" + partsOf (*withEffects).sampleStore.getSampleName()
                        + "\", not its embedded sample");
        if (partsOf (*withEffects).hostState.getSkin() != entry.skin
            || (entry.skin.isNotEmpty()
                && ! root.getChildFile ("Skins").getChildFile (entry.skin + ".png").existsAsFile()))
            faults.add ("its skin \"" + partsOf (*withEffects).hostState.getSkin() + "\" is not the one shipped");

        const auto full = play (*withEffects, { entry.note });
        const auto levels = measureLevels (full);
        // The same note with a major third and a fifth on top, to see whether several voices
        // together push the output into the limiter.
        const auto chord = measureLevels (play (*forChord, { entry.note, entry.note + 4, entry.note + 7 }));
        // Printed for comparison only. Pitch is judged on the take with the effects switched off.
        const auto effectsPitch = measurePitch (full);
        const auto pitch = measurePitch (play (*withoutEffects, { entry.note }));
        const double coarseCents = centsBetween (pitch.coarse, entry.intendedHz);
        const double cents = centsBetween (pitch.fine, entry.intendedHz);

        if (! levels.finite || ! chord.finite)
            faults.add ("output is not finite");
        if (levels.peak < silentPeak || levels.rms < silentRms)
            faults.add ("output is nearly silent");
        if (levels.shareInKnee > maximumShareInKnee || chord.shareInKnee > maximumShareInKnee)
            faults.add ("output sits on the limiter");
        // The fine pitch is searched only around the coarse one, so when the coarse value is wrong
        // the fine one says nothing and is not reported as a second fault.
        if (std::abs (coarseCents) > coarseToleranceCents)
            faults.add ("the instrument's pitch detector hears " + juce::String (pitch.coarse, 2) + " Hz");
        else if (std::abs (cents) > toleranceCents)
            faults.add ("pitch is " + juce::String (cents, 1) + " cents off");

        std::cout << (faults.isEmpty() ? "ok   " : "FAIL ") << entry.name.paddedRight (' ', 30) << " note "
                  << juce::String (entry.note).paddedLeft (' ', 3) << "  intended "
                  << juce::String (entry.intendedHz, 2).paddedLeft (' ', 8) << "  measured "
                  << juce::String (pitch.fine, 2).paddedLeft (' ', 8) << " ("
                  << juce::String (cents, 1).paddedLeft (' ', 5) << " ct)"
                  << "  detectPitch " << juce::String (pitch.coarse, 2).paddedLeft (' ', 8) << "  with fx "
                  << juce::String (effectsPitch.fine, 2).paddedLeft (' ', 8) << "  peak "
                  << decibels (levels.peak).paddedLeft (' ', 6) << "  rms " << decibels (levels.rms).paddedLeft (' ', 6)
                  << "  knee " << juce::String (100.0 * levels.shareInKnee, 1) << "%"
                  << "  chord peak " << decibels (chord.peak).paddedLeft (' ', 5) << " knee "
                  << juce::String (100.0 * chord.shareInKnee, 1) << "%"
                  << (faults.isEmpty() ? juce::String() : "  <- " + faults.joinIntoString ("; ")) << std::endl;
        return faults.isEmpty() ? 0 : 1;
    }

    /** A fresh instrument pointed at this root must come up on the default preset. */
    int checkStartUp (const juce::File& root, const juce::Array<ManifestEntry>& entries)
    {
        // Kept so that the root set by the program's sandbox can be put back at the end. The
        // variable has to change before the instrument below is constructed, and the inner scope
        // destroys that instrument before the old value returns.
        const auto saved = juce::SystemStats::getEnvironmentVariable ("KETTLEWAX_FACTORY_ROOT", {});
        ::setenv ("KETTLEWAX_FACTORY_ROOT", root.getFullPathName().toRawUTF8(), 1);

        int failures = 0;
        {
            KettlewaxAudioProcessor processor;
            const juce::String expected ("Bass - 303 Squenk");
            juce::String sample;
            for (const auto& entry : entries)
                if (entry.name == expected)
                    sample = entry.sampleName;

            // An empty sample name means the manifest has no entry for the default preset. That
            // counts as a failure, so two empty names cannot pass as a match.
            if (partsOf (processor).hostState.getPresetName() != expected
                || partsOf (processor).presetLibrary.currentPresetIndex.load() < 0 || sample.isEmpty()
                || partsOf (processor).sampleStore.getSampleName() != sample)
            {
                std::cout << "FAIL start-up: came up on \"" << partsOf (processor).hostState.getPresetName()
                          << "\" with sample \"" << partsOf (processor).sampleStore.getSampleName() << "\", not \""
                          << expected << "\"" << std::endl;
                failures = 1;
            }
            else
            {
                std::cout << "ok   start-up preset \"" << expected << "\"" << std::endl;
            }
        }

        ::setenv ("KETTLEWAX_FACTORY_ROOT", saved.toRawUTF8(), 1);
        return failures;
    }
} // namespace

int checkFactoryLibrary (const juce::File& root)
{
    juce::Array<ManifestEntry> entries;
    if (! readManifest (root.getChildFile (manifestFileName), entries) || entries.isEmpty())
    {
        std::cout << "FAIL no manifest with presets in " << root.getFullPathName() << std::endl;
        return 1;
    }

    juce::StringArray presets;
    scanPresetFolder (root.getChildFile ("Factory Presets"), presets);

    int failures = 0;
    for (const auto& path : presets)
    {
        const juce::File preset (path);
        // Manifest paths are relative to the root and use forward slashes, so the found path is
        // brought into that form before comparing.
        const auto relative = preset.getRelativePathFrom (root).replaceCharacter ('\\', '/');
        const ManifestEntry* found = nullptr;
        for (const auto& entry : entries)
            if (entry.file == relative)
                found = &entry;

        if (found == nullptr)
        {
            std::cout << "FAIL " << relative << ": not in the manifest" << std::endl;
            ++failures;
            continue;
        }

        failures += checkPreset (root, preset, *found);
    }

    // The other direction: the loop above starts from files on disk and cannot notice an entry
    // whose file is gone.
    for (const auto& entry : entries)
    {
        if (! root.getChildFile (entry.file).existsAsFile())
        {
            std::cout << "FAIL " << entry.file << ": in the manifest but missing" << std::endl;
            ++failures;
        }
    }

    failures += checkStartUp (root, entries);
    std::cout << presets.size() << " presets checked, " << failures << " failures" << std::endl;
    return failures;
}
} // namespace factory
