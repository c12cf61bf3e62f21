#include "LibraryCheck.h"

#include "Manifest.h"
#include "PluginProcessor.h"
#include "state/ContentFolders.h"
#include "state/SampleAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace factory
{
    namespace
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        constexpr int velocity = 100;
        constexpr double pitchWindowSeconds = 32768 / rate;   // detectPitch reads its middle 16384
        constexpr double tailSeconds = 0.4;

        constexpr float silentPeak = 0.01f;        // -40 dBFS
        constexpr float silentRms = 0.00316f;      // -50 dBFS
        constexpr float kneeLevel = 0.9f;          // where the output limiter's soft knee begins
        constexpr double maximumShareInKnee = 0.1;
        constexpr double toleranceCents = 10.0;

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

        std::unique_ptr<KettlewaxAudioProcessor> loadFresh (const juce::File& preset, bool effectsOn, juce::String& problem)
        {
            auto processor = std::make_unique<KettlewaxAudioProcessor>();
            if (! processor->loadPresetFile (preset, true))
            {
                problem = "does not load";
                return nullptr;
            }

            if (! effectsOn)
                if (auto* allFx = processor->parameters.getParameter (ParamIDs::allFx))
                    allFx->setValueNotifyingHost (0.0f);

            processor->setPlayConfigDetails (0, 2, rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
            return processor;
        }

        /** Holds the note past the pitch window (which starts after the attack), then releases it. */
        Take play (KettlewaxAudioProcessor& processor, int note)
        {
            const double attackSeconds = processor.parameterValue (ParamIDs::attack) * 0.001;
            Take take;
            take.measureStart = (int) ((juce::jmin (attackSeconds, 1.5) + 0.1) * rate);
            take.noteOff = take.measureStart + (int) (pitchWindowSeconds * rate) + blockSize;
            const int total = take.noteOff + (int) (tailSeconds * rate);
            const int numBlocks = (total + blockSize - 1) / blockSize;

            take.audio.setSize (2, numBlocks * blockSize);
            juce::AudioBuffer<float> block (2, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::MidiBuffer midi;
                const int first = b * blockSize;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
                if (first <= take.noteOff && take.noteOff < first + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), take.noteOff - first);

                block.clear();
                processor.processBlock (block, midi);
                for (int channel = 0; channel < 2; ++channel)
                    take.audio.copyFrom (channel, first, block, channel, 0, blockSize);
            }

            return take;
        }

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
                    levels.finite = levels.finite && std::isfinite (x);
                    levels.peak = juce::jmax (levels.peak, std::abs (x));
                    if (i < take.noteOff)
                    {
                        sum += (double) x * x;
                        inKnee += std::abs (x) >= kneeLevel ? 1 : 0;
                    }
                }
            }

            levels.rms = (float) std::sqrt (sum / (2.0 * take.noteOff));
            levels.shareInKnee = inKnee / (2.0 * take.noteOff);
            return levels;
        }

        float measurePitch (const Take& take)
        {
            const int length = (int) (pitchWindowSeconds * rate);
            juce::AudioBuffer<float> window (1, length);
            window.copyFrom (0, 0, take.audio, 0, take.measureStart, length);
            window.addFrom (0, 0, take.audio, 1, take.measureStart, length);
            return detectPitch (window, rate);
        }

        double centsBetween (double measured, double intended)
        {
            return measured > 0.0 ? 1200.0 * std::log2 (measured / intended) : 99999.0;
        }

        juce::String decibels (float gain)
        {
            return juce::String (juce::Decibels::gainToDecibels (gain, -120.0f), 1);
        }

        int checkPreset (const juce::File& preset, const ManifestEntry& entry)
        {
            juce::String problem;
            auto withEffects = loadFresh (preset, true, problem);
            auto withoutEffects = withEffects != nullptr ? loadFresh (preset, false, problem) : nullptr;
            if (withoutEffects == nullptr)
            {
                std::cout << "FAIL " << entry.name << ": " << problem << std::endl;
                return 1;
            }

            juce::StringArray faults;
            if (withEffects->getSampleName() != entry.sampleName)
                faults.add ("plays \"" + withEffects->getSampleName() + "\", not its embedded sample");

            const auto full = play (*withEffects, entry.note);
            const auto levels = measureLevels (full);
            const float effectsPitch = measurePitch (full);
            const float pitch = measurePitch (play (*withoutEffects, entry.note));
            const double cents = centsBetween (pitch, entry.intendedHz);

            if (! levels.finite)
                faults.add ("output is not finite");
            if (levels.peak < silentPeak || levels.rms < silentRms)
                faults.add ("output is nearly silent");
            if (levels.shareInKnee > maximumShareInKnee)
                faults.add ("output sits on the limiter");
            if (std::abs (cents) > toleranceCents)
                faults.add ("pitch is " + juce::String (cents, 1) + " cents off");

            std::cout << (faults.isEmpty() ? "ok   " : "FAIL ")
                      << entry.name.paddedRight (' ', 30)
                      << " note " << juce::String (entry.note).paddedLeft (' ', 3)
                      << "  intended " << juce::String (entry.intendedHz, 2).paddedLeft (' ', 8)
                      << "  measured " << juce::String (pitch, 2).paddedLeft (' ', 8)
                      << " (" << juce::String (cents, 1).paddedLeft (' ', 5) << " ct)"
                      << "  with fx " << juce::String (effectsPitch, 2).paddedLeft (' ', 8)
                      << "  peak " << decibels (levels.peak).paddedLeft (' ', 6)
                      << "  rms " << decibels (levels.rms).paddedLeft (' ', 6)
                      << "  knee " << juce::String (100.0 * levels.shareInKnee, 1) << "%"
                      << (faults.isEmpty() ? juce::String() : "  <- " + faults.joinIntoString ("; "))
                      << std::endl;
            return faults.isEmpty() ? 0 : 1;
        }

        /** A fresh instrument pointed at this root must come up on the default preset. */
        int checkStartUp (const juce::File& root, const juce::Array<ManifestEntry>& entries)
        {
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

                if (processor.getPresetName() != expected || processor.currentPresetIndex.load() < 0
                    || sample.isEmpty() || processor.getSampleName() != sample)
                {
                    std::cout << "FAIL start-up: came up on \"" << processor.getPresetName() << "\" with sample \""
                              << processor.getSampleName() << "\", not \"" << expected << "\"" << std::endl;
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
    }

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

            failures += checkPreset (preset, *found);
        }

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
}
