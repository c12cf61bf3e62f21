/*
 * Measures how far the output depends on the block size, by rendering the same input in one call
 * and in short blocks and taking the largest sample difference. It goes from single stages to the
 * processor's chain, then narrows to the cutoff filter and preamp in series, the preamp alone on
 * filtered input, and a bare JUCE high-pass. The tests print their numbers and set no expectation,
 * so the results are read from the output, not from pass or fail.
 */
#include "ChainTestSignals.h"
#include <gtest/gtest.h>
using namespace chaintest;

// Returns the largest absolute difference over both channels between a one-call render and a
// render in blocks of 7. Stage must be default-constructible; prep readies an instance and proc
// renders a buffer in place.
template <typename Stage, typename Prep, typename Proc>
static float worstDiff (Prep prep, Proc proc)
{
    const auto input = stereo (noise (20000, 0.4f), sine (20000, 220.0, 48000.0, 0.4f));
    // Two instances, prepared alike, because state left by the first render would otherwise colour
    // the second.
    Stage a, b;
    prep (a); prep (b);
    auto one = input;
    proc (a, one, 0, one.getNumSamples());
    auto many = input;
    for (int s = 0; s < many.getNumSamples(); s += 7)
    {
        // 20000 is 2857 x 7 + 1, so the last block holds a single sample.
        const int n = juce::jmin (7, many.getNumSamples() - s);
        juce::AudioBuffer<float> blk (many.getArrayOfWritePointers(), 2, s, n);
        // blk already begins at s, so the start passed on is 0.
        proc (b, blk, 0, n);
    }
    float worst = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (one.getSample (c, i) - many.getSample (c, i)));
    return worst;
}

TEST (ScratchProbe, Stages)
{
    std::cout << "doubler " << worstDiff<DoublerFlanger> ([] (auto& s) { s.prepare (48000.0); s.setParameters (35, 50, 0.4f, 40, 50, true); }, [] (auto& s, auto& b, int, int n) { s.process (b, n); }) << "\n";
    std::cout << "delay " << worstDiff<StereoDelay> ([] (auto& s) { s.prepare (48000.0); s.setParameters (350, 40, 25); }, [] (auto& s, auto& b, int, int n) { s.process (b, n); }) << "\n";
    std::cout << "reverb " << worstDiff<ReverbStage> ([] (auto& s) { s.prepare (48000.0); s.setParameters (60, 50, 20); }, [] (auto& s, auto& b, int, int n) { s.setParameters (60, 50, 20); s.process (b, n); }) << "\n";
    std::cout << "wobble " << worstDiff<Wobble> ([] (auto& s) { s.prepare (48000.0); s.setParameters (2, 50, 0); }, [] (auto& s, auto& b, int, int n) { s.process (b, n); }) << "\n";
    std::cout << "sat " << worstDiff<Saturator> ([] (auto& s) { s.prepare (48000.0); }, [] (auto& s, auto& b, int, int n) { s.process (b, n, 6, 0, 100); }) << "\n";
    // Prepared for 512 samples but handed all 20000 in the one-call render, so this probe relies
    // on the stage taking blocks longer than announced. The cutoff and preamp probes do the same.
    std::cout << "smash " << worstDiff<Smash> ([] (auto& s) { s.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.process (b, n); }) << "\n";
    std::cout << "cutoff " << worstDiff<CutoffFilter> ([] (auto& s) { s.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.process (b, n, 100); }) << "\n";
    std::cout << "preamp " << worstDiff<Preamp> ([] (auto& s) { s.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.process (b, n, 35); }) << "\n";
}

// Applies f after the defaults and before prepareToPlay, so preparation sees the final parameter
// values. An empty f keeps the defaults. The caller owns the processor.
static std::unique_ptr<KettlewaxAudioProcessor> mk (std::function<void (KettlewaxAudioProcessor&)> f)
{
    auto p = std::make_unique<KettlewaxAudioProcessor>();
    setAllDefaults (*p);
    if (f) f (*p);
    p->setPlayConfigDetails (0, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    return p;
}

TEST (ScratchProbe, Chain)
{
    const auto input = stereo (noise (20000, 0.4f), sine (20000, 220.0, 48000.0, 0.4f));
    // Each entry first switches the stages off and then turns at most one back on, so a difference
    // can be pinned to that stage. The plain "alloff" entry is the baseline to read the others
    // against.
    std::vector<std::pair<const char*, std::function<void (KettlewaxAudioProcessor&)>>> cfgs {
        { "alloff", [] (auto& p) { setAllStagePower (p, false); } },
        { "alloff+fd", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::fdPower, 1); } },
        { "alloff+dl", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::dlPower, 1); } },
        { "alloff+rv", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::rvPower, 1); } },
        { "alloff+wb", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::wbPower, 1); } },
        { "alloff+st", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::stPower, 1); } },
        { "alloff+mb", [] (auto& p) { setAllStagePower (p, false); testhelpers::setParameter (p, ParamIDs::mbOn, 1); } },
    };
    for (auto& [name, f] : cfgs)
    {
        auto ref = input;
        // The temporary processor lives until the end of the statement, so its chain stays valid
        // during the call. The second render builds its own processor and so starts from fresh
        // state.
        mk (f)->effectChain.process (ref, ref.getNumSamples(), 140.0);
        auto out = input;
        runChain (mk (f)->effectChain, out, 7, 140.0);
        // at stays -1 when the renders agree exactly. Otherwise it is the sample where the largest
        // difference first appeared, and the second channel replaces it only with a larger one.
        float worst = 0; int at = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                if (std::abs (out.getSample (c, i) - ref.getSample (c, i)) > worst) { worst = std::abs (out.getSample (c, i) - ref.getSample (c, i)); at = i; }
        std::cout << name << " " << worst << " at " << at << "\n";
    }
}
TEST (ScratchProbe, Stages2)
{
    std::cout << "cutoff50 " << worstDiff<CutoffFilter> ([] (auto& s) { s.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.process (b, n, 50); }) << "\n";
    std::cout << "preamp60 " << worstDiff<Preamp> ([] (auto& s) { s.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.process (b, n, 60); }) << "\n";
    auto p = mk ({});
    std::cout << "master raw " << p->parameterValue (ParamIDs::master) << " cutoff raw " << p->parameterValue (ParamIDs::cutoff) << "\n";
}
// Joins the two stages in one default-constructible type, so that worstDiff can probe them in
// series.
struct Pair { CutoffFilter c; Preamp p; };
TEST (ScratchProbe, Pair)
{
    std::cout << "pair " << worstDiff<Pair> ([] (auto& s) { s.c.prepare (48000.0, 512); s.p.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.c.process (b, n, 100); s.p.process (b, n, 35); }) << "\n";
    std::cout << "pair50 " << worstDiff<Pair> ([] (auto& s) { s.c.prepare (48000.0, 512); s.p.prepare (48000.0, 512); }, [] (auto& s, auto& b, int, int n) { s.c.process (b, n, 50); s.p.process (b, n, 35); }) << "\n";
}
TEST (ScratchProbe, PairFirst)
{
    const auto input = stereo (noise (20000, 0.4f), sine (20000, 220.0, 48000.0, 0.4f));
    // Renders a copy of input through a fresh pair in blocks of bs. Without the preamp the filter
    // is heard alone, which shows whether a difference is already there before the second stage.
    auto run = [&] (int bs, bool withPreamp) {
        Pair s; s.c.prepare (48000.0, 512); s.p.prepare (48000.0, 512);
        auto b = input;
        for (int st = 0; st < b.getNumSamples(); st += bs) {
            const int n = juce::jmin (bs, b.getNumSamples() - st);
            juce::AudioBuffer<float> blk (b.getArrayOfWritePointers(), 2, st, n);
            s.c.process (blk, n, 100);
            if (withPreamp) s.p.process (blk, n, 35);
        }
        return b;
    };
    for (bool wp : { false, true }) {
        // A block size of 20000 takes the whole input in one call.
        auto a = run (20000, wp), b = run (7, wp);
        int first = -1; float worst = 0;
        // Looks at the left channel only. Any nonzero difference counts, down to the last bit, and
        // first stays -1 when there is none.
        for (int i = 0; i < 20000; ++i) { float d = std::abs (a.getSample (0, i) - b.getSample (0, i)); if (d > 0 && first < 0) first = i; worst = std::max (worst, d); }
        std::cout << "preamp " << wp << " first " << first << " worst " << worst << "\n";
    }
}
TEST (ScratchProbe, PreampOnLadderOut)
{
    // The input is filtered once, in one call, so both preamp renders below read identical samples
    // and a difference between them comes from the preamp alone.
    auto input = stereo (noise (20000, 0.4f), sine (20000, 220.0, 48000.0, 0.4f));
    { CutoffFilter c; c.prepare (48000.0, 512); c.process (input, 20000, 100); }
    for (int i = 0; i < 10; ++i) std::cout << input.getSample (0, i) << " ";
    std::cout << "\n";
    auto run = [&] (int bs) {
        Preamp p; p.prepare (48000.0, 512);
        auto b = input;
        for (int st = 0; st < b.getNumSamples(); st += bs) {
            const int n = juce::jmin (bs, b.getNumSamples() - st);
            juce::AudioBuffer<float> blk (b.getArrayOfWritePointers(), 2, st, n);
            p.process (blk, n, 35);
        }
        return b;
    };
    auto a = run (20000), b = run (7);
    int first = -1; float worst = 0;
    for (int i = 0; i < 20000; ++i) { float d = std::abs (a.getSample (0, i) - b.getSample (0, i)); if (d > 0 && first < 0) first = i; worst = std::max (worst, d); }
    std::cout << " first " << first << " worst " << worst << "\n";
    // Twelve pairs, one-call value first, show the whole first block of 7 and five samples of the
    // second.
    for (int i = 0; i < 12; ++i) std::cout << a.getSample (0, i) << "/" << b.getSample (0, i) << " ";
    std::cout << "\n";
}
TEST (ScratchProbe, IirSnap)
{
    for (double hz : { 8.0, 70.0 })
    {
        // JUCE's IIR filter can snap near-zero state to zero when a process call ends, so blocks
        // of 7 give it far more occasions to do so than a single call.
        auto run = [&] (int bs) {
            juce::dsp::IIR::Filter<float> f (juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, hz));
            f.reset();
            std::vector<float> x (20000);
            // A 0.3 sine fades in over 5000 samples (0.15 at sample 2500) on top of a tiny ramp
            // that ends near 0.0002, so the filter state begins close to zero.
            for (int i = 0; i < 20000; ++i) x[(size_t) i] = (float) (1.0e-6 * i * 0.01) + 0.3f * (float) std::sin (i * 0.05) * (float) juce::jmin (1.0, i / 5000.0);
            for (int st = 0; st < 20000; st += bs) {
                const int n = juce::jmin (bs, 20000 - st);
                float* p = x.data() + st;
                // AudioBlock takes an array of channel pointers, hence &p for the one channel; the
                // filter writes straight back into x.
                juce::dsp::AudioBlock<float> b (&p, 1, (size_t) n);
                f.process (juce::dsp::ProcessContextReplacing<float> (b));
            }
            return x;
        };
        auto a = run (20000), b = run (7);
        float worst = 0; for (int i = 0; i < 20000; ++i) worst = std::max (worst, std::abs (a[(size_t) i] - b[(size_t) i]));
        std::cout << hz << " Hz worst " << worst << "\n";
    }
}
