/*
 * Runs the effect chain inside a complete processor and checks how stages fade, sleep and wake,
 * how synced knobs become times, and how the output behaves under extreme settings, broken samples
 * and changing block sizes. Most tests set parameters, prepare the processor, then hand the chain
 * blocks together with settings read afresh from the parameters for that call. A changed parameter
 * therefore reaches a slot or stage only with the next processed block, and several tests depend
 * on that order. Stages keep their memory from block to block, so a test that compares runs builds
 * a new processor or warms both sides up equally.
 */
#include "ChainTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace chaintest;
using testhelpers::setParameter;

namespace
{
constexpr double rate = 48000.0;
// The block counts below follow from this pair. A 30 ms fade is 1440 samples, or 2.8 blocks, so it
// ends in the third block; another rate or block size would shift the expected block numbers.
constexpr int blockSize = 512;

/** A processor with every parameter at its default, prepared at 48 kHz. */
std::unique_ptr<KettlewaxAudioProcessor>
    defaultProcessor (std::function<void (KettlewaxAudioProcessor&)> configure = {})
{
    // The order matters: defaults first, then the caller's changes, then prepareToPlay(), because
    // preparing puts the slot faders straight to the on or off position that the power switches
    // ask for. A switch changed after this function returns causes a fade instead.
    auto processor = std::make_unique<KettlewaxAudioProcessor>();
    setAllDefaults (*processor);
    if (configure)
        configure (*processor);
    processor->setPlayConfigDetails (0, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

// Takes the knob position from 0 to 1, whereas setParameter() is given values in the parameter's
// own units, such as 350 for a delay time in milliseconds.
void setNormalised (KettlewaxAudioProcessor& processor, const char* id, float normalised)
{
    partsOf (processor).parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

// A single slot that is awake or still fading makes this false, so a false result does not mean
// that the whole section is running.
bool allSlotsIdle (const EffectChain& chain)
{
    for (int i = 0; i < EffectChain::numSlots; ++i)
        if (! chain.getSlot (i).isIdle())
            return false;
    return true;
}

// Six notes from 36 to 84 at full velocity, spread over four octaves so that low and high content
// reach the stages together. All start at the same sample and no note-off is sent.
void addChord (juce::MidiBuffer& midi, int position = 0)
{
    for (int note : { 36, 48, 60, 67, 72, 84 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), position);
}
} // namespace

//==============================================================================
TEST (EffectChain, AllFxOffFadesTheSectionOutThenSleepsWhileCutoffAndPreampAct)
{
    auto processor = defaultProcessor();
    setParameter (*processor, ParamIDs::cutoff, 40.0f);
    setParameter (*processor, ParamIDs::master, 70.0f);
    setParameter (*processor, ParamIDs::allFx, 0.0f);
    auto& chain = partsOf (*processor).effectChain;

    // Every stage turns silence into silence, so during the fade the last two stages see zeros.
    CutoffFilter cutoff;
    Preamp preamp;
    // This pair is the reference for the chain's own cutoff and preamp. It gets the same
    // preparation and, below, the same four silent blocks, so smoothed values that move with time
    // stand at the same point on both sides when the noise begins.
    cutoff.prepare (rate, blockSize);
    preamp.prepare (rate, blockSize);

    for (int block = 0; block < 4; ++block)
    {
        // Checked before the block is processed: even ahead of the fourth block, with the fade
        // already over, the slots are not idle yet. They fall asleep only when a further block
        // finds the fader at zero.
        EXPECT_FALSE (allSlotsIdle (chain)) << "block " << block;
        auto quiet = silence (blockSize);
        chain.process (quiet, blockSize, chainSettings (*processor, 120.0));
        cutoff.process (quiet, blockSize, { 40.0f });
        preamp.process (quiet, blockSize, { 70.0f });

        // 1440 samples of fade end inside the third block; the fourth block puts them to sleep.
        for (int i = 0; i < EffectChain::numSlots; ++i)
            EXPECT_EQ (chain.getSlot (i).isFading(), block < 2) << "slot " << i << ", block " << block;
    }
    EXPECT_TRUE (allSlotsIdle (chain));

    const auto input = stereo (noise (4 * blockSize, 0.5f), noise (4 * blockSize, 0.5f, 11));
    auto viaChain = input, expected = input;
    runChain (*processor, viaChain, blockSize);
    for (int start = 0; start < expected.getNumSamples(); start += blockSize)
    {
        // This buffer refers to the samples of expected and owns none, so the two reference stages
        // work in place on one 512-sample stretch after another.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, blockSize);
        cutoff.process (block, blockSize, { 40.0f });
        preamp.process (block, blockSize, { 70.0f });
    }

    // Agreement with the reference would also hold if both sides passed the input through
    // unchanged. The summed departure from the input rules that out.
    double difference = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_NEAR (viaChain.getSample (c, i), expected.getSample (c, i), 1.0e-6f) << "sample " << i;
            difference += std::abs (viaChain.getSample (c, i) - input.getSample (c, i));
        }
    EXPECT_GT (difference, 1.0); // the cutoff and preamp did change the sound
    // Sound at the input does not wake a sleeping slot; only the switches do.
    EXPECT_TRUE (allSlotsIdle (chain));
}

// Preparing looks at the stage's own power switch and not at allFx. With allFx off the faders
// still start at 1, and the first processed blocks fade the section out.
TEST (EffectChain, PoweredStagesStartOnEvenWithAllFxOff)
{
    auto processor = defaultProcessor ([] (auto& p) { setParameter (p, ParamIDs::allFx, 0.0f); });
    for (int i = 0; i < EffectChain::numSlots; ++i)
    {
        EXPECT_FALSE (partsOf (*processor).effectChain.getSlot (i).isIdle());
        EXPECT_EQ (partsOf (*processor).effectChain.getSlot (i).faderValue(), 1.0f);
    }

    // The opposite case: a stage whose own switch is off starts asleep, while its neighbours are
    // unaffected.
    auto unpowered = defaultProcessor ([] (auto& p) { setParameter (p, ParamIDs::dlPower, 0.0f); });
    EXPECT_TRUE (partsOf (*unpowered).effectChain.getSlot (EffectChain::delaySlot).isIdle());
    EXPECT_FALSE (partsOf (*unpowered).effectChain.getSlot (EffectChain::reverbSlot).isIdle());
}

// A click goes into the delay in block 0, the delay is switched off from block 1 and comes back
// blocksOff blocks later. Two blocks off are 1024 samples, still inside the 1440-sample fade, so
// the echo survives. With four, three blocks fade and the fourth puts the slot to sleep, so the
// wake in block 5 starts from an empty line.
TEST (EffectChain, DelayTailIsDroppedAfterSleepAndKeptWithinTheFade)
{
    struct Case
    {
        int blocksOff;
        bool keepsTail;
    };

    for (auto c : { Case { 1, true }, Case { 2, true }, Case { 4, false }, Case { 8, false } })
    {
        auto processor = defaultProcessor (
            [] (auto& p)
            {
                // Switching everything off has to come before dlPower goes on, or it would undo
                // it. With the other stages silent, energy near the echo's position can only come
                // from the delay.
                setAllStagePower (p, false);
                setParameter (p, ParamIDs::dlPower, 1.0f);
                setParameter (p, ParamIDs::dlFb, 0.0f);
                setParameter (p, ParamIDs::dlMix, 100.0f);
                setParameter (p, ParamIDs::dlTime, 350.0f);
            });
        auto& chain = partsOf (*processor).effectChain;

        // Let the delay's glides settle from their defaults, then one click.
        auto warmUp = silence (8 * blockSize);
        runChain (*processor, warmUp, blockSize);

        auto out = silence (48 * blockSize);
        out.setSample (0, 0, 0.5f);
        out.setSample (1, 0, 0.5f);

        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < 48; ++b)
        {
            if (b == 1)
                setParameter (*processor, ParamIDs::dlPower, 0.0f);
            // The new switch value has not reached the slot yet, as no block has been processed
            // since. isIdle() therefore still tells how the off period ended: asleep after four or
            // eight blocks, awake after one or two.
            if (b == 1 + c.blocksOff)
            {
                setParameter (*processor, ParamIDs::dlPower, 1.0f);
                EXPECT_EQ (chain.getSlot (EffectChain::delaySlot).isIdle(), ! c.keepsTail);
            }

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, out, ch, b * blockSize, blockSize);
            chain.process (block, blockSize, chainSettings (*processor, 120.0));
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);

            // The waking block carries only silence, so a line cleared on waking must still be all
            // zeros after it. Anything else would be left over from before the sleep.
            if (b == 1 + c.blocksOff && ! c.keepsTail)
            {
                for (float x : chain.getDelay().getLine (0))
                    ASSERT_EQ (x, 0.0f);
            }
        }

        // 350 ms at 48 kHz is 16800 samples, and the click went in at sample 0. The echo thus
        // falls into block 32, long after the latest wake in block 9, when the fader is fully up
        // again.
        const double echo = energy (out, 16800 - 200, 400);
        if (c.keepsTail)
        {
            EXPECT_GT (echo, 1.0e-3) << c.blocksOff << " blocks off";
        }
        else
        {
            EXPECT_LT (echo, 1.0e-9) << c.blocksOff << " blocks off";
        }
    }
}

TEST (EffectChain, SyncKnobEndsSelectTheOuterDivisions)
{
    auto processor = defaultProcessor (
        [] (auto& p)
        {
            setParameter (p, ParamIDs::dlSync, 1.0f);
            setParameter (p, ParamIDs::wbSync, 1.0f);
        });
    auto& chain = partsOf (*processor).effectChain;

    const struct
    {
        float position;
        float delayMs, wobbleHz;
    } cases[] { { 0.0f, 62.5f, 16.0f }, { 1.0f, 2000.0f, 0.5f } };

    for (auto& c : cases)
    {
        setNormalised (*processor, ParamIDs::dlTime, c.position);
        setNormalised (*processor, ParamIDs::wbRate, c.position);
        auto quiet = silence (64);
        // One short block is enough, because the targets are read and not the gliding values,
        // which would need time to arrive.
        chain.process (quiet, 64, chainSettings (*processor, 120.0));
        EXPECT_FLOAT_EQ (chain.getDelay().getTimeTargetMs(), c.delayMs);
        EXPECT_FLOAT_EQ (chain.getWobble().getRateTargetHz(), c.wobbleHz);
    }
}

// A wbShape of 1000 ms is 48000 samples at 48 kHz. noteStarted() takes no settings, so it can only
// use what the last processed block handed over. The countdown is read before another block runs
// and is therefore still whole.
TEST (EffectChain, NoteStartedReachesTheWobble)
{
    auto processor = defaultProcessor ([] (auto& p) { setParameter (p, ParamIDs::wbShape, 1000.0f); });
    auto quiet = silence (64);
    partsOf (*processor)
        .effectChain.process (quiet, 64, chainSettings (*processor, 120.0)); // hands the onset delay over
    partsOf (*processor).effectChain.noteStarted();
    EXPECT_EQ (partsOf (*processor).effectChain.getWobble().getOnsetCountdown(), 48000);
}

//==============================================================================
namespace
{
/** Every parameter at an end of its range, one at a time, then all together. */
std::vector<std::pair<juce::String, std::function<void (KettlewaxAudioProcessor&)>>> extremeSettings()
{
    // Gives two cases per table entry plus three combined ones, each a label for failure messages
    // and a function that applies the setting. The functions run long after these loops have
    // ended, so they capture the end value by copy. They change only what they name; the caller
    // has to restore the defaults first.
    std::vector<std::pair<juce::String, std::function<void (KettlewaxAudioProcessor&)>>> cases;
    for (auto& spec : parameterTable())
        for (float end : { 0.0f, 1.0f })
            cases.emplace_back (juce::String (spec.id) + (end > 0.5f ? " max" : " min"),
                                [id = spec.id, end] (KettlewaxAudioProcessor& p) { setNormalised (p, id, end); });

    for (float end : { 0.0f, 1.0f })
        cases.emplace_back (end > 0.5f ? "all max" : "all min",
                            [end] (KettlewaxAudioProcessor& p)
                            {
                                for (auto& spec : parameterTable())
                                    setNormalised (p, spec.id, end);
                            });

    // Everything wide open except the level, which at its minimum would silence the rest.
    cases.emplace_back ("all max but one",
                        [] (KettlewaxAudioProcessor& p)
                        {
                            for (auto& spec : parameterTable())
                                setNormalised (p, spec.id, 1.0f);
                            setNormalised (p, ParamIDs::mono, 0.0f);
                            setNormalised (p, ParamIDs::fdMode, 0.0f);
                        });
    return cases;
}

bool finiteAndWithinCeiling (const juce::AudioBuffer<float>& out)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = out.getSample (c, i);
            // The explicit isfinite() is needed because a comparison with NaN is false, so the
            // ceiling test alone would let NaN pass.
            if (! std::isfinite (x) || std::abs (x) > 0.98f)
                return false;
        }
    return true;
}
} // namespace

// One processor serves all the cases, so the defaults are restored before each; otherwise the end
// values would pile up from case to case. Preparing comes last so that the faders start from the
// case's own switches.
TEST (EffectChain, EveryParameterAtItsEndsGivesFiniteOutputWithinTheCeiling)
{
    auto processor = std::make_unique<KettlewaxAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, rate, blockSize);

    int audible = 0, cases = 0;
    for (auto& [name, configure] : extremeSettings())
    {
        setAllDefaults (*processor);
        configure (*processor);
        processor->prepareToPlay (rate, blockSize);

        // 40 blocks are 20480 samples, about 0.43 s. The chord arrives in the first block only,
        // and the rest lets it and the effect tails develop.
        const auto out = testhelpers::render (*processor,
                                              40,
                                              blockSize,
                                              [] (int block, juce::MidiBuffer& midi)
                                              {
                                                  if (block == 0)
                                                      addChord (midi);
                                              });
        EXPECT_TRUE (finiteAndWithinCeiling (out)) << name;

        ++cases;
        // Silence would pass the check above without testing anything, so the cases that really
        // sound are counted.
        audible += peak (out) > 0.05f ? 1 : 0;
    }

    // Only a few ends silence the instrument (preamp at 0, sustain at 0 with a short decay...).
    EXPECT_GT (audible, cases * 3 / 4);
}

TEST (EffectChain, EveryParameterAtItsEndsStaysFiniteAndBoundedAtLowAndHighRates)
{
    // Corners fixed in hertz (the 12 kHz shelf, the delay's 8 kHz and the doubler's 6 kHz tone
    // filters) lie at or past Nyquist at the low rates, and the 8 Hz high-pass is at the edge of
    // single precision at the high ones.
    for (double sampleRate : { 8000.0, 16000.0, 22050.0, 192000.0 })
    {
        auto processor = std::make_unique<KettlewaxAudioProcessor>();
        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        // The cast applies before the division, so this is a quarter of a second rounded down to
        // whole blocks: 2000 / 512 gives 3 at 8 kHz, and 48000 / 512 gives 93 at 192 kHz.
        const int blocks = (int) (0.25 * sampleRate) / blockSize;
        // Amplitude 4 is far beyond the 0.98 ceiling. A low sine on one side and noise on the
        // other load slow and fast parts of the stages at once.
        const auto loud = stereo (sine (blockSize * blocks, 55.0, sampleRate, 4.0f), noise (blockSize * blocks, 4.0f));

        for (auto& [name, configure] : extremeSettings())
        {
            setAllDefaults (*processor);
            configure (*processor);
            processor->prepareToPlay (sampleRate, blockSize);

            const auto out = testhelpers::render (*processor,
                                                  blocks,
                                                  blockSize,
                                                  [] (int block, juce::MidiBuffer& midi)
                                                  {
                                                      if (block == 0)
                                                          addChord (midi);
                                                  });
            EXPECT_TRUE (finiteAndWithinCeiling (out)) << name << " at " << sampleRate;

            // No prepareToPlay() comes in between, so the loud signal meets stages that still hold
            // what the chord left in them. The ceiling is checked only after the limiter.
            auto driven = loud;
            runChain (*processor, driven, blockSize);
            partsOf (*processor).outputLimiter.process (driven, driven.getNumSamples(), {});
            EXPECT_TRUE (finiteAndWithinCeiling (driven)) << name << ", loud input at " << sampleRate;
        }
    }
}

TEST (EffectChain, AStageGoneBadIsClearedAndTheNextBlockIsFiniteAgain)
{
    // No setting makes a stage put out NaN; a poisoned delay line stands for a state that
    // cannot happen today. The block it spoils becomes silence, the next ones are finite and
    // sound again.
    using Poison = std::function<void (const EffectChain&)>;
    auto poisonLine = [] (const std::vector<float>& line)
    {
        // getLine() gives out a const reference, so const is cast away to write into the stage's
        // own memory.
        auto& writable = const_cast<std::vector<float>&> (line);
        std::fill (writable.begin(), writable.end(), std::numeric_limits<float>::quiet_NaN());
    };

    // Each case fills the line of one channel only; the rest of the chain's state stays good until
    // the next block is processed.
    const std::pair<const char*, Poison> cases[] {
        { "doubler", [&] (const EffectChain& chain) { poisonLine (chain.getDoubler().getLine (0)); } },
        { "delay", [&] (const EffectChain& chain) { poisonLine (chain.getDelay().getLine (1)); } },
    };

    const auto input = stereo (sine (blockSize * 12, 220.0, rate, 0.3f));

    for (const auto& [name, poison] : cases)
    {
        auto processor = defaultProcessor ([] (auto& p) { setParameter (p, ParamIDs::dlMix, 100.0f); });
        auto& chain = partsOf (*processor).effectChain;

        // The warm-up gets glides and lines going, so the poison lands in a running stage and the
        // later blocks can be expected to sound.
        auto warm = input;
        runChain (*processor, warm, blockSize);
        poison (chain);

        auto out = input;
        runChain (*processor, out, blockSize);

        // Silencing the output alone would not satisfy this. If the stage kept its NaN line, the
        // following blocks would be spoilt too, so its memory must have been cleared as well.
        EXPECT_TRUE (finiteAndWithinCeiling (out)) << name;
        EXPECT_EQ (peak (out, 0, blockSize), 0.0f) << name << ": the spoilt block is silence";
        EXPECT_GT (peak (out, blockSize, 2 * blockSize), 0.01f) << name << ": then it sounds again";
    }

    // Not a number from the voices never reaches a stage either.
    auto processor = defaultProcessor();
    // The bad sample sits at index 100, yet the whole first block must be silent, including the
    // good samples before it.
    auto bad = input;
    bad.setSample (0, 100, std::numeric_limits<float>::infinity());
    runChain (*processor, bad, blockSize);
    EXPECT_TRUE (finiteAndWithinCeiling (bad));
    EXPECT_EQ (peak (bad, 0, blockSize), 0.0f);
    EXPECT_GT (peak (bad, blockSize, 2 * blockSize), 0.01f); // after the wobble's 11 ms
}

TEST (EffectChain, ANonFiniteSampleAnywhereInTheBlockSilencesItAndExtremeFiniteOnesDoNot)
{
    // The screen reads samples in groups; one bad sample at either end of a group, in the tail
    // of an odd-sized block or in either channel must still be seen, and the finite extremes
    // (a negative zero, the smallest floats) must not look bad.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both signs occur here, and a negative zero is among the harmless values below, so the sign
    // bit cannot decide whether a sample is bad.
    const float bad[] { nan, -nan, inf, -inf };
    const float extremes[] { -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min() };

    for (int n : { 1, 3, 4, 15, 16, 17, 33, 512 })
    {
        auto processor = defaultProcessor();
        auto& chain = partsOf (*processor).effectChain;
        const auto input = stereo (sine (n, 220.0, rate, 0.3f));
        // 1024 samples carry the chain past the wobble's 11 ms, about 528 samples, so that even a
        // one-sample block has something to put out in the check for extremes.
        auto warm = stereo (sine (blockSize * 2, 220.0, rate, 0.3f));
        runChain (*processor, warm, blockSize);

        // For 17 samples these are 0, 8 and 16; for a single sample all three are index 0.
        for (int position : { 0, n / 2, n - 1 })
        {
            for (int channel : { 0, 1 })
            {
                for (float value : bad)
                {
                    auto block = input;
                    block.setSample (channel, position, value);
                    chain.process (block, n, chainSettings (*processor));
                    EXPECT_EQ (peak (block), 0.0f)
                        << value << " at " << position << " of " << n << " in channel " << channel;

                    // A clean block directly after each bad one shows that nothing non-finite
                    // stayed behind in a stage.
                    auto next = input;
                    chain.process (next, n, chainSettings (*processor));
                    EXPECT_TRUE (finiteAndWithinCeiling (next));
                }

                for (float value : extremes)
                {
                    // process() works in place, so each value starts from a new copy of the input.
                    // Otherwise the previous value's output would become the next input.
                    auto block = input;
                    block.setSample (channel, position, value);
                    chain.process (block, n, chainSettings (*processor));
                    EXPECT_GT (peak (block), 0.0f)
                        << value << " at " << position << " of " << n << " was taken for not finite";
                }
            }
        }
    }
}

// Amplitude 6 is about six times the ceiling and lasts half a second. Here each case is prepared
// afresh just before the loud signal, with no chord played first.
TEST (EffectChain, LoudSignalThroughChainAndLimiterStaysFiniteAtTheEnds)
{
    auto processor = std::make_unique<KettlewaxAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, rate, blockSize);
    const auto input = stereo (sine (24000, 55.0, rate, 6.0f), noise (24000, 6.0f));

    for (auto& [name, configure] : extremeSettings())
    {
        setAllDefaults (*processor);
        configure (*processor);
        processor->prepareToPlay (rate, blockSize);

        auto out = input;
        runChain (*processor, out, blockSize);
        partsOf (*processor).outputLimiter.process (out, out.getNumSamples(), {});
        EXPECT_TRUE (finiteAndWithinCeiling (out)) << name;
    }
}

TEST (EffectChain, BlockSizeDoesNotChangeTheResult)
{
    using Configure = std::function<void (KettlewaxAudioProcessor&)>;
    // before is applied ahead of prepareToPlay(), so its switches hold from the start. afterWarmUp
    // is applied just before the measured part, so the fade or wake it causes runs across the
    // block boundaries being compared.
    struct Setting
    {
        const char* name;
        Configure before, afterWarmUp;
    };

    const Setting settings[] {
        { "defaults", {}, {} },
        { "flanger, sync, dark",
          [] (KettlewaxAudioProcessor& p)
          {
              setParameter (p, ParamIDs::fdMode, 0.0f);
              setParameter (p, ParamIDs::fdRegen, 90.0f);
              setParameter (p, ParamIDs::dlSync, 1.0f);
              setParameter (p, ParamIDs::dlTime, 120.0f);
              setParameter (p, ParamIDs::wbSync, 1.0f);
              setParameter (p, ParamIDs::wbShape, 300.0f);
              setParameter (p, ParamIDs::stDrive, 24.0f);
              setParameter (p, ParamIDs::stTone, -60.0f);
              setParameter (p, ParamIDs::cutoff, 35.0f);
              setParameter (p, ParamIDs::master, 80.0f);
          },
          {} },
        { "fading out", {}, [] (KettlewaxAudioProcessor& p) { setParameter (p, ParamIDs::allFx, 0.0f); } },
        { "waking",
          [] (KettlewaxAudioProcessor& p) { setAllStagePower (p, false); },
          [] (KettlewaxAudioProcessor& p) { setAllStagePower (p, true); } },
    };

    // Every run starts from the same loud warm-up in the same blocks; from there on only the
    // block boundaries differ.
    const auto warmUp = stereo (noise (8192, 0.5f, 21), noise (8192, 0.5f, 22));
    const auto input = stereo (noise (40000, 0.4f), sine (40000, 220.0, rate, 0.4f));

    auto run = [&] (const Setting& setting, int size, bool wholeChain)
    {
        auto processor = defaultProcessor (setting.before); // a re-prepared chain would glide from elsewhere
        auto& chain = partsOf (*processor).effectChain;
        auto warm = warmUp;
        runChain (*processor, warm, blockSize, 140.0);
        // Calling an empty std::function throws, and most settings leave this one empty.
        if (setting.afterWarmUp)
            setting.afterWarmUp (*processor);

        auto out = input;
        for (int start = 0; start < out.getNumSamples(); start += size)
        {
            // The last block takes what is left: 40000 samples in blocks of 333 make 120 full ones
            // and a last one of 40.
            const int n = juce::jmin (size, out.getNumSamples() - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
            if (wholeChain)
                chain.process (block, n, chainSettings (*processor, 140.0));
            else
                chain.processFxSection (block, n, chainSettings (*processor, 140.0));
        }
        return out;
    };

    // No stage may depend on the block size at all. (Filters that flushed their tiny states at
    // the end of every block, as JUCE's IIR filters do, would fail this: the preamp's shelves and
    // 8 Hz high-pass have poles so near DC that each such flush became a bump of up to 1e-4.)
    for (bool wholeChain : { false, true })
        for (auto& setting : settings)
        {
            // The reference is one single block of 40000 samples, far more than the 512 the chain
            // was prepared for, so larger blocks than announced have to work too. In it the
            // 1440-sample fade ends inside the block, while with blocks of 7 it ends five samples
            // into the 206th.
            const auto reference = run (setting, input.getNumSamples(), wholeChain);

            for (int size : { 1, 7, 333, 4096 })
            {
                const auto out = run (setting, size, wholeChain);

                float worst = 0.0f;
                // Only the largest deviation over both channels is kept, which gives one readable
                // figure per run instead of a failure per sample.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        worst = juce::jmax (worst, std::abs (out.getSample (c, i) - reference.getSample (c, i)));
                EXPECT_LE (worst, 1.0e-6f)
                    << setting.name << ", blocks of " << size << (wholeChain ? ", whole chain" : ", fx section");
            }
        }
}

TEST (EffectChain, NoAllocationInSteadyStateOrWhileSwitching)
{
    auto processor = defaultProcessor();
    juce::AudioBuffer<float> host (2, blockSize);

    juce::MidiBuffer midi;
    addChord (midi);
    // The first block, with its note starts, runs before any counting, so work done once does not
    // show up as steady state.
    processor->processBlock (host, midi);

    auto counted = [&] (int blocks, int length)
    {
        // Both buffers are built before the counter exists, so only what processBlock() does is
        // counted. The shorter buffer borrows the memory of host.
        juce::AudioBuffer<float> shorter (host.getArrayOfWritePointers(), 2, length);
        juce::MidiBuffer none;

        ScopedAllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
            processor->processBlock (shorter, none);
        return counter.count();
    };

    EXPECT_EQ (counted (20, blockSize), 0);
    EXPECT_EQ (counted (20, 100), 0);

    // Fades, sleep and wake are all inside the prepared buffers too.
    setParameter (*processor, ParamIDs::allFx, 0.0f);
    // Eight blocks of 512 cover the three that fade and the fourth that sends the slots to sleep.
    // The parameter change itself happens outside the count.
    EXPECT_EQ (counted (8, blockSize), 0);
    setParameter (*processor, ParamIDs::allFx, 1.0f);
    // Eight blocks of 300 are 2400 samples, enough for the wake and the whole 1440-sample fade
    // back in.
    EXPECT_EQ (counted (8, 300), 0);
    setParameter (*processor, ParamIDs::dlSync, 1.0f);
    setParameter (*processor, ParamIDs::wbSync, 1.0f);
    EXPECT_EQ (counted (8, blockSize), 0);
}
