// Renders the staggered notes of tests/support/StaggeredNotes.h at every rate from 8 to 192 kHz
// and every block size from 1 to 4096 frames, with the effects at their defaults and all off,
// and prints per rate: non-finite samples, the peak, and the worst difference (dBFS) against the
// same render in 64-frame blocks. Usage: kettlewax_host_sweep [seconds] [rate ...]
// With --digest first, prints instead a digest of each render's samples (64-frame blocks;
// defaults, effects off, every knob at its top, every knob at its bottom) for comparing builds.
// With --change ID VALUE first, the parameter ID is set to VALUE half a second in, as automation
// would: before the block that holds that sample, so the block size decides when it acts.
#include "support/StaggeredNotes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void setAllNormalised (KettlewaxAudioProcessor& processor, float normalised)
{
    for (auto& spec : parameterTable())
        if (juce::String (spec.id) != ParamIDs::master && juce::String (spec.id) != ParamIDs::mono)
            partsOf (processor).parameters.getParameter (spec.id)->setValueNotifyingHost (normalised);
}

int printDigests (double seconds, const std::vector<double>& rates)
{
    const char* settings[] = { "defaults", "effects off", "all top", "all bottom" };

    for (double rate : rates)
        for (int setting = 0; setting < 4; ++setting)
        {
            KettlewaxAudioProcessor processor;
            staggered::configure (processor, setting != 1);
            if (setting >= 2)
                setAllNormalised (processor, setting == 2 ? 1.0f : 0.0f);

            const auto out = staggered::render (processor, rate, 64, seconds);
            juce::MemoryBlock bytes;
            for (int c = 0; c < 2; ++c)
                bytes.append (out.getReadPointer (c), sizeof (float) * (size_t) out.getNumSamples());

            std::printf ("%-8.0f %-12s %s\n",
                         rate,
                         settings[setting],
                         juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString().substring (0, 32).toRawUTF8());
        }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const bool digest = argc > 1 && juce::String (argv[1]) == "--digest";
    if (digest)
    {
        --argc;
        ++argv;
    }

    juce::String changedId;
    float changedValue = 0.0f;
    if (argc > 3 && juce::String (argv[1]) == "--change")
    {
        changedId = argv[2];
        changedValue = (float) std::atof (argv[3]);
        argc -= 3;
        argv += 3;
    }

    const double seconds = argc > 1 ? std::atof (argv[1]) : 2.5;
    std::vector<double> rates { 8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    if (argc > 2)
    {
        rates.clear();
        for (int i = 2; i < argc; ++i)
            rates.push_back (std::atof (argv[i]));
    }

    if (digest)
        return printDigests (seconds, rates);

    const int blockSizes[] = { 1, 7, 64, 333, 512, 4096 };
    bool allGood = true;

    std::printf ("%-8s %-7s %10s %9s   worst difference against 64-frame blocks (dBFS)\n",
                 "rate",
                 "effects",
                 "nonfinite",
                 "peak");

    for (double rate : rates)
        for (bool effectsOn : { true, false })
        {
            // A fresh instance per render: a re-prepared one keeps its polyphony gain and bends.
            auto renderIn = [&] (int size)
            {
                KettlewaxAudioProcessor processor;
                staggered::configure (processor, effectsOn);
                if (changedId.isEmpty())
                    return staggered::render (processor, rate, size, seconds);

                const int at = (int) (0.5 * rate);
                return staggered::render (processor,
                                          rate,
                                          size,
                                          seconds,
                                          [&] (KettlewaxAudioProcessor& p, int start)
                                          {
                                              if (start <= at && at < start + size)
                                                  if (auto* parameter = partsOf (p).parameters.getParameter (changedId))
                                                      parameter->setValueNotifyingHost (
                                                          parameter->convertTo0to1 (changedValue));
                                          });
            };
            const auto reference = renderIn (64);

            int nonFinite = 0;
            float peak = 0.0f;
            double worst = -400.0;
            juce::String detail;

            for (int size : blockSizes)
            {
                const auto out = size == 64 ? reference : renderIn (size);
                const auto s = staggered::screen (out);
                nonFinite += s.nonFinite;
                peak = juce::jmax (peak, s.peak);

                if (size != 64)
                {
                    const double d = staggered::worstDifferenceDb (out, reference);
                    worst = juce::jmax (worst, d);
                    detail << " " << size << ":" << juce::String (d, 1);
                }
            }

            allGood = allGood && nonFinite == 0 && peak <= 0.98f;
            std::printf ("%-8.0f %-7s %10d %9.4f   worst %7.1f  (%s)\n",
                         rate,
                         effectsOn ? "on" : "off",
                         nonFinite,
                         (double) peak,
                         worst,
                         detail.trim().toRawUTF8());
            std::fflush (stdout);
        }

    return allGood ? 0 : 1;
}
