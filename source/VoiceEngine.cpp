#include "VoiceEngine.h"
#include "HeadReads.h"
#include "dsp/DspHelpers.h"
#include "dsp/WideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
constexpr int monoVoice = 0;
constexpr double rootNote = 60.0;
constexpr int highCrossfadeSamples = 128; // see renderHigh
constexpr float wheelRangeSemitones = 2.0f;
constexpr double fadeOutSeconds = 0.004;
constexpr float glideOffAtMs = 1.0f;

float load (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed); }

/** Channels 0 and min (1, channels - 1) of a buffer: a mono sample feeds both sides. */
struct StereoSource
{
    explicit StereoSource (const juce::AudioBuffer<float>& buffer) noexcept
        : left (buffer.getNumChannels() > 0 ? buffer.getReadPointer (0) : nullptr)
        , right (buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left)
    {
    }

    const float* left;
    const float* right;
};

using VoiceArray = std::array<Voice, VoiceEngine::numVoices>;

static_assert (std::is_trivially_copyable_v<juce::ADSR>, "the steady render compares envelopes byte for byte");

int firstInactiveVoice (const VoiceArray& voices, int first) noexcept
{
    for (int v = first; v < (int) voices.size(); ++v)
        if (! voices[(size_t) v].active)
            return v;
    return -1;
}

/** The fading copy with the lowest gain from index first on, the lower index on ties. */
int quietestFadingVoice (const VoiceArray& voices, int first) noexcept
{
    int quietest = -1;
    for (int v = first; v < (int) voices.size(); ++v)
    {
        auto& voice = voices[(size_t) v];
        if (voice.fadeStep > 0.0f && (quietest < 0 || voice.fadeGain < voices[(size_t) quietest].fadeGain))
            quietest = v;
    }
    return quietest;
}
} // namespace

VoiceEngine::Values::Values (const ParameterValues& table)
    : attack (table.raw (ParamIDs::attack))
    , decay (table.raw (ParamIDs::decay))
    , sustain (table.raw (ParamIDs::sustain))
    , release (table.raw (ParamIDs::release))
    , glide (table.raw (ParamIDs::glide))
    , tune (table.raw (ParamIDs::tune))
    , pbend (table.raw (ParamIDs::pbend))
    , mono (table.raw (ParamIDs::mono))
    , velOn (table.raw (ParamIDs::velOn))
    , infLoop (table.raw (ParamIDs::infLoop))
{
}

VoiceEngine::VoiceEngine (const ParameterValues& parameters,
                          SampleStore& sampleStore,
                          MessageHandOff& messageHandOff,
                          std::function<void (int)> noteStartedCallback)
    : values (parameters), store (sampleStore), handOff (messageHandOff), noteStarted (std::move (noteStartedCallback))
{
    // An install that restarts held notes does it under sampleLock, through the store.
    store.restartHeldVoices = [this] { restartHeldVoices(); };
}

VoiceEngine::~VoiceEngine() { store.restartHeldVoices = nullptr; }

void VoiceEngine::prepare (double sampleRate)
{
    hostSampleRate = sampleRate;

    // Everything a voice or the gain kept is of the old rate (an envelope's level, a glide's
    // pitch, the gain's glide), so the engine starts as a new one does. The wheel and the bank
    // are the player's, not the rate's, and stay; the bend glides in from none, as at first.
    const juce::ScopedLock sl (store.sampleLock);
    for (auto& voice : voices)
    {
        voice = Voice {};
        voice.envelope.setSampleRate (sampleRate);
    }
    appliedBend = 0.0f;
    polyphonyGain = 1.0f;
    numHeldVoiceEnds = 0;
    highBus.reset();
    highBusLive = false;
}

void VoiceEngine::process (juce::AudioBuffer<float>& work, const juce::MidiBuffer& midi, int n)
{
    const float attack = values.attack.load (std::memory_order_relaxed);
    const float decay = values.decay.load (std::memory_order_relaxed);
    const float sustain = values.sustain.load (std::memory_order_relaxed);
    const float release = values.release.load (std::memory_order_relaxed);
    const juce::ADSR::Parameters envelopeSettings { attack * 0.001f,
                                                    decay * 0.001f,
                                                    sustain * 0.01f,
                                                    release * 0.001f };

    const SampleStore::AudioThreadSampleLock sl (store);

    // Not in a release: new settings would re-derive its rate from the sustain level, not
    // from where the note was let go, and with sustain 0 end it on the spot.
    for (auto& voice : voices)
        if (voice.active && ! voice.released)
            voice.envelope.setParameters (envelopeSettings);

    // Each stretch between events gets the polyphony gain of the voices as they stand after
    // the events before it, so where a host's block boundaries fall changes nothing.
    int position = 0;
    for (const auto metadata : midi)
    {
        const int eventPosition = juce::jlimit (0, n, metadata.samplePosition);
        if (eventPosition > position)
        {
            renderVoices (work, position, eventPosition - position);
            applyPolyphonyGain (work, position, eventPosition - position);
            position = eventPosition;
        }
        handleMidiEvent (metadata.getMessage(), position);
    }

    if (position < n)
    {
        renderVoices (work, position, n - position);
        applyPolyphonyGain (work, position, n - position);
    }
}

void VoiceEngine::applyPolyphonyGain (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept
{
    int held = 0;
    for (auto& voice : voices)
        if (voice.active && voice.note >= 0)
            ++held;

    // A voice that ended inside the stretch still held its note up to the sample where it ended.
    auto* endsBegin = heldVoiceEnds.data();
    auto* endsEnd = endsBegin + numHeldVoiceEnds;
    std::sort (endsBegin, endsEnd);
    held += numHeldVoiceEnds;

    auto targetFor = [] (int count) { return 1.0f / std::sqrt ((float) juce::jmax (count, 1)); };
    float target = targetFor (held);
    const float falling = (float) dsp::smoothingCoefficient (0.01, hostSampleRate);
    const float rising = (float) dsp::smoothingCoefficient (0.15, hostSampleRate);

    auto* left = work.getWritePointer (0, startSample);
    auto* right = work.getWritePointer (1, startSample);
    auto* nextEnd = endsBegin;

    // Once a step toward the target leaves the gain where it is, every step does until the
    // target moves: the samples up to the next voice's end are only scaled.
    auto step = [&] (float gain) { return gain + (target - gain) * (gain > target ? falling : rising); };
    bool settled = step (polyphonyGain) == polyphonyGain;

    int i = 0;
    while (i < numSamples)
    {
        if (nextEnd != endsEnd && *nextEnd <= i)
        {
            while (nextEnd != endsEnd && *nextEnd <= i)
            {
                --held;
                ++nextEnd;
            }
            target = targetFor (held);
            settled = step (polyphonyGain) == polyphonyGain;
        }

        if (settled)
        {
            const int end = nextEnd != endsEnd ? juce::jmin (numSamples, *nextEnd) : numSamples;
            const float gain = polyphonyGain;
            for (; i < end; ++i)
            {
                left[i] *= gain;
                right[i] *= gain;
            }
            continue;
        }

        const float next = step (polyphonyGain);
        settled = next == polyphonyGain;
        polyphonyGain = next;
        left[i] *= polyphonyGain;
        right[i] *= polyphonyGain;
        ++i;
    }

    numHeldVoiceEnds = 0;
}

//==============================================================================
void VoiceEngine::handleMidiEvent (const juce::MidiMessage& message, int samplePosition)
{
    const int size = message.getRawDataSize();
    if (size < 2)
        return;

    const auto* data = message.getRawData();
    const int status = data[0] & 0xf0;
    const int first = data[1] & 0x7f;
    const int second = size > 2 ? data[2] & 0x7f : -1;

    if (status == 0xc0)
    {
        handOff.pendingProgram.store ((bankSelectMsb * 128 + bankSelectLsb) * 128 + first);
        return;
    }

    if (second < 0)
        return;

    if (status == 0x90 && second > 0)
    {
        startNote (first, second, samplePosition);
    }
    else if (status == 0x80 || status == 0x90)
    {
        stopNote (first);
    }
    else if (status == 0xe0)
    {
        const int wheel = first | (second << 7);
        wheelBend = (float) (wheel - 8192) / 8192.0f * wheelRangeSemitones;
    }
    else if (status == 0xb0)
    {
        switch (first)
        {
            case 0:
                bankSelectMsb = second;
                break;
            case 32:
                bankSelectLsb = second;
                break;
            case 116: // next preset
            case 117: // previous preset
                if (second >= 64)
                    handOff.pendingPresetStep.fetch_add (first == 116 ? 1 : -1);
                break;
            case 120: // all sound off
            case 123: // all notes off
                releaseAllVoices();
                break;
            default:
                break;
        }
    }
}

void VoiceEngine::startNote (int noteNumber, int velocity, int samplePosition) noexcept
{
    const float velocityScale = (float) velocity / 127.0f;
    const float velocityGain = isOn (load (values.velOn)) ? velocityScale * velocityScale : 1.0f;

    if (noteStarted)
        noteStarted (samplePosition);

    const juce::ADSR::Parameters settings { load (values.attack) * 0.001f,
                                            load (values.decay) * 0.001f,
                                            load (values.sustain) * 0.01f,
                                            load (values.release) * 0.001f };
    const auto key = (float) noteNumber;
    double startPitch = key;
    int picked = monoVoice;

    if (isOn (load (values.mono)))
    {
        auto& voice = voices[monoVoice];
        if (voice.active && voice.envelope.isActive())
        {
            if (load (values.glide) > glideOffAtMs)
                startPitch = voice.currentPitch;

            handOffMonoVoice();
        }
    }
    else
    {
        picked = chooseVoiceForPolyNote();
    }

    auto& voice = voices[(size_t) picked];
    voice.position = (double) store.current().startOffset;
    voice.fadeGain = 1.0f;
    voice.fadeStep = 0.0f;
    voice.currentPitch = startPitch;
    voice.targetPitch = key;
    voice.envelope.reset();
    voice.envelope.setParameters (settings);
    voice.envelope.noteOn();
    voice.velocityGain = velocityGain;
    voice.note = noteNumber;
    voice.released = false;
    voice.highSetup = {};
    voice.highFade = 0;
    voice.active = true;
}

int VoiceEngine::chooseVoiceForPolyNote() const noexcept
{
    int picked = firstInactiveVoice (voices, 0);
    if (picked < 0)
        picked = quietestFadingVoice (voices, 0);

    // All sixteen busy and none fading: voice 0 is cut off at once.
    return picked >= 0 ? picked : monoVoice;
}

void VoiceEngine::handOffMonoVoice() noexcept
{
    int destination = firstInactiveVoice (voices, monoVoice + 1);
    if (destination < 0)
        destination = quietestFadingVoice (voices, monoVoice + 1);

    // With every other voice holding a note the old sound is simply replaced.
    if (destination < 0)
        return;

    auto& copy = voices[(size_t) destination];
    copy = voices[monoVoice];
    copy.note = -1;
    copy.fadeStep = (float) (1.0 / (fadeOutSeconds * hostSampleRate));
}

void VoiceEngine::stopNote (int noteNumber) noexcept
{
    // No note stack: in mono mode only voice 0's own key releases it.
    for (auto& voice : voices)
    {
        if (voice.active && voice.note == noteNumber && voice.envelope.isActive())
        {
            voice.envelope.noteOff();
            voice.released = true;
        }
    }
}

void VoiceEngine::releaseAllVoices() noexcept
{
    for (auto& voice : voices)
    {
        if (voice.envelope.isActive())
        {
            voice.envelope.noteOff();
            voice.released = true;
        }
    }
}

//==============================================================================
// On x86 the renders also come compiled for AVX2, taken where the processor has it. They run
// the very same IEEE operations in the same order (the compiler gets three-operand forms and
// wider registers, never fused multiply-adds), so they give the same floats as the baseline.
bool VoiceEngine::wideVectorsAvailable() noexcept { return dsp::processorHasAvx2(); }

namespace
{
/** What one render call shares between its voices: read once, then each voice runs its
    samples through render(). */
struct RenderCall
{
    StereoSource sample, loop;
    double g; // glide coefficient per sample; 1 when glide is off
    double fixedSemitones; // sample offset + tune + the bend at the start of the call
    float slope; // bend change per sample
    double rate; // source rate / host rate
    double lastIndex; // the trailing 0: reaching it ends a voice that does not loop
    bool looping;
    double loopBegin, loopSize, loopEnd;
    bool wide; // the renders compiled for the wider vector instructions (same floats)
    const dsp::BandLimitedSample* high = nullptr; // the band-limited read instead of the linear one

    double stepFor (double pitch, int i) const noexcept
    {
        return std::exp2 (((pitch - rootNote) + fixedSemitones + (i + 1) * (double) slope) / 12.0) * rate;
    }

    // A step this small would leave the rounding of the running sum no room below a limit.
    static constexpr double minimumVectorStep = 1.0e-3;

    double wrapped (double position) const noexcept
    {
        // Less than one loop past the end, the subtraction is exact and equals fmod.
        const double past = position - loopBegin;
        return loopBegin + (past < 2.0 * loopSize ? past - loopSize : std::fmod (past, loopSize));
    }

    /** Fills e with the envelope's next n values; returns how many before it went idle (the
        voice ends there, before adding anything). The steps run on a copy no one takes the
        address of, so its level stays in a register instead of going through memory each
        sample, and four at a time with one test after them, which lets the compiler follow
        the stage from one step to the next instead of looking it up at each. Idle stays
        idle, so a group of four that ends there is taken again one step at a time. */
    static int stepEnvelope (juce::ADSR& envelope, float* e, int n) noexcept
    {
        auto running = envelope;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto before = running;
            e[i] = running.getNextSample();
            e[i + 1] = running.getNextSample();
            e[i + 2] = running.getNextSample();
            e[i + 3] = running.getNextSample();
            if (! running.isActive())
            {
                running = before;
                break;
            }
        }

        for (; i < n; ++i)
        {
            e[i] = running.getNextSample();
            if (! running.isActive())
                break;
        }

        envelope = running;
        return i;
    }

    /** stepEnvelope for a stretch of n samples, but an envelope that one step leaves exactly as
        it was (the sustain stage) stays there: it gives the same value for the whole stretch. A
        copy whose padding differs only sends the stretch the long way. */
    static __attribute__ ((always_inline)) int envelopeAhead (juce::ADSR& envelope, float* e, int n) noexcept
    {
        auto probe = envelope;
        const float held = probe.getNextSample();
        if (probe.isActive() && std::memcmp (&probe, &envelope, sizeof (envelope)) == 0)
        {
            std::fill (e, e + n, held);
            return n;
        }

        return stepEnvelope (envelope, e, n);
    }

    /** render<false> for a voice at rest that is not fading (fadeGain 1), the usual case, with
        the same results: the envelope runs ahead over a stretch of samples, then the reads
        go through without a test per sample beyond the one position that changes what they
        read (the loop's start or end, or the sample's end). */
    int renderSteady (Voice& voice, float* outLeft, float* outRight, int count) const noexcept
    {
        return dsp::withWideLanes (
            wide,
            [this] (auto eight, Voice* v, float* left, float* right, int n) KETTLEWAX_LANES_BODY
            { return steadyBody<decltype (eight)::value> (*v, left, right, n); },
            &voice,
            outLeft,
            outRight,
            count);
    }

    /** eight: as heldBody's. */
    template <bool eight>
    __attribute__ ((always_inline)) int
        steadyBody (Voice& voice, float* outLeft, float* outRight, int count) const noexcept
    {
        constexpr int stretch = 128;
        double position = voice.position;
        const double step = stepFor (voice.currentPitch, 0);
        const float velocityGain = voice.velocityGain;
        auto envelope = voice.envelope; // a local copy stays in registers

        for (int start = 0; start < count; start += stretch)
        {
            const int n = juce::jmin (stretch, count - start);
            const auto envelopeBefore = envelope;
            float e[stretch];
            const int live = envelopeAhead (envelope, e, n);

            int i = 0;
            while (i < n)
            {
                // What render<false> tests at every sample, here only where it can change.
                if (looping && position >= loopEnd)
                    position = wrapped (position);

                if (i >= live || (! looping && position >= lastIndex) || std::isnan (position))
                {
                    // The envelope went as far as this sample and no further.
                    if (i < live)
                    {
                        envelope = envelopeBefore;
                        for (int k = 0; k <= i; ++k)
                            envelope.getNextSample();
                    }

                    voice.envelope = envelope;
                    voice.position = position;
                    return start + i;
                }

                const bool inLoop = looping && position >= loopBegin;
                const float* const sourceLeft = inLoop ? loop.left : sample.left;
                const float* const sourceRight = inLoop ? loop.right : sample.right;
                const double base = inLoop ? loopBegin : 0.0;
                const double limit = looping ? (inLoop ? loopEnd : loopBegin) : lastIndex;
                const int end = live;
                float* const left = outLeft + start;
                float* const right = outRight + start;

                // Eight (with AVX2) and four at a time over the samples the head surely takes
                // below its limit (two steps to spare for the rounding of the running sum),
                // then one by one.
                if (step >= minimumVectorStep)
                {
                    const double ahead = (limit - position) / step;
                    const int safe = ahead >= (double) (end - i) + 2.0 ? end - i : (ahead > 2.0 ? (int) ahead - 2 : 0);
                    const int vectorEnd = i + (safe & ~3);
#if KETTLEWAX_HEAD_READS_EIGHT
                    if constexpr (eight)
                    {
                        if (safe >= 8)
                        {
                            headreads::Double4 quad, stepFour, baseFour;
                            headreads::Float8 velocityGains;
                            headreads::positionQuad (position, step, quad);
                            headreads::fourTimes (step, stepFour);
                            headreads::fourTimes (base, baseFour);
                            headreads::eightTimes (velocityGain, velocityGains);
                            for (const int eightEnd = i + (safe & ~7); i < eightEnd; i += 8)
                            {
                                headreads::Frames8 frames;
                                headreads::read8 (quad, stepFour, baseFour, sourceLeft, sourceRight, frames);
                                headreads::Float8 envelopeGains, sumLeft, sumRight;
                                std::memcpy (&envelopeGains, e + i, sizeof (envelopeGains));
                                std::memcpy (&sumLeft, left + i, sizeof (sumLeft));
                                std::memcpy (&sumRight, right + i, sizeof (sumRight));
                                sumLeft += frames.left * envelopeGains * velocityGains;
                                sumRight += frames.right * envelopeGains * velocityGains;
                                std::memcpy (left + i, &sumLeft, sizeof (sumLeft));
                                std::memcpy (right + i, &sumRight, sizeof (sumRight));
                            }
                            position = quad[0];
                        }
                    }
#endif
                    if (vectorEnd - i >= 4)
                    {
                        auto pair = headreads::positionPair (position, step);
                        const auto stepTwice = headreads::twice (step), baseTwice = headreads::twice (base);
                        for (; i < vectorEnd; i += 4)
                        {
                            const auto frames = headreads::read4 (pair, stepTwice, baseTwice, sourceLeft, sourceRight);
                            const auto envelopeGains = dsp::load4 (e + i);
                            dsp::store4 (left + i, dsp::load4 (left + i) + frames.left * envelopeGains * velocityGain);
                            dsp::store4 (right + i,
                                         dsp::load4 (right + i) + frames.right * envelopeGains * velocityGain);
                        }
                        position = pair[0];
                    }
                }

                for (; i < end && position < limit; ++i)
                {
                    const double p = position - base;
                    const auto j = (int) p;
                    const auto f = (float) (p - (double) j);

                    const float l = (1.0f - f) * sourceLeft[j] + f * sourceLeft[j + 1];
                    const float r = (1.0f - f) * sourceRight[j] + f * sourceRight[j + 1];

                    left[i] += l * e[i] * velocityGain;
                    right[i] += r * e[i] * velocityGain;

                    position += step;
                }
            }
        }

        voice.envelope = envelope;
        voice.position = position;
        return count;
    }

    /** Whether the voice's envelope stands still (the sustain stage): one step leaves it
        exactly as it was, so it gives held for the rest of the call. */
    static bool envelopeHolds (const Voice& voice, float& held) noexcept
    {
        auto probe = voice.envelope;
        held = probe.getNextSample();
        return probe.isActive() && std::memcmp (&probe, &voice.envelope, sizeof (probe)) == 0;
    }

    /** renderSteady for N voices whose envelopes hold, in the order their sums are taken,
        with the same results: the heads run side by side, each output sample is read and
        written once for all of them, and the tests that change what a head reads are made
        only where one of them can come due. Once a head reaches the sample's end the rest of
        the call goes to renderSteady voice by voice. produced[k]: as renderSteady's. */
    template <size_t N>
    void renderHeld (Voice* const* group, const float* held, float* outLeft, float* outRight, int count, int* produced)
        const noexcept
    {
        dsp::withWideLanes (
            wide,
            [this] (auto eight, auto... arguments) KETTLEWAX_LANES_BODY
            { this->template heldBody<N, decltype (eight)::value> (arguments...); },
            group,
            held,
            outLeft,
            outRight,
            count,
            produced);
    }

    /** eight: the heads read eight samples at a time where the stretch allows (32-byte
        vectors), then four; the same floats either way. */
    template <size_t N, bool eight>
    __attribute__ ((always_inline)) void heldBody (Voice* const* group,
                                                   const float* held,
                                                   float* outLeft,
                                                   float* outRight,
                                                   int count,
                                                   int* produced) const noexcept
    {
        double position[N], step[N], base[N], limit[N];
        float gain[N], velocityGain[N];
        const float* sourceLeft[N];
        const float* sourceRight[N];

        for (size_t k = 0; k < N; ++k)
        {
            position[k] = group[k]->position;
            step[k] = stepFor (group[k]->currentPitch, 0);
            gain[k] = held[k];
            velocityGain[k] = group[k]->velocityGain;
        }

        int i = 0;
        while (i < count)
        {
            int n = count - i;
            bool ended = false;

            for (size_t k = 0; k < N; ++k)
            {
                if (looping && position[k] >= loopEnd)
                    position[k] = wrapped (position[k]);

                if ((! looping && position[k] >= lastIndex) || std::isnan (position[k]))
                    ended = true;

                const bool inLoop = looping && position[k] >= loopBegin;
                sourceLeft[k] = inLoop ? loop.left : sample.left;
                sourceRight[k] = inLoop ? loop.right : sample.right;
                base[k] = inLoop ? loopBegin : 0.0;
                limit[k] = looping ? (inLoop ? loopEnd : loopBegin) : lastIndex;

                // Samples the head surely takes below its limit, two steps to spare for the
                // rounding of the running sum.
                const double ahead = (limit[k] - position[k]) / step[k];
                const int safe = ahead >= (double) n + 2.0 ? n : (ahead > 2.0 ? (int) ahead - 2 : 0);
                n = juce::jmin (n, safe);
            }

            if (ended)
                break;

            // Near a limit: one sample, which every head still takes below its limit.
            n = juce::jmax (n, 1);

            float* const left = outLeft + i;
            float* const right = outRight + i;
            int s = 0;
#if KETTLEWAX_HEAD_READS_EIGHT
            if constexpr (eight)
            {
                if (n >= 8)
                {
                    headreads::Double4 quad[N], stepFour[N], baseFour[N];
                    headreads::Float8 gains[N], velocityGains[N];
                    for (size_t k = 0; k < N; ++k)
                    {
                        headreads::positionQuad (position[k], step[k], quad[k]);
                        headreads::fourTimes (step[k], stepFour[k]);
                        headreads::fourTimes (base[k], baseFour[k]);
                        headreads::eightTimes (gain[k], gains[k]);
                        headreads::eightTimes (velocityGain[k], velocityGains[k]);
                    }

                    for (; s + 8 <= n; s += 8)
                    {
                        headreads::Float8 sumLeft, sumRight;
                        std::memcpy (&sumLeft, left + s, sizeof (sumLeft));
                        std::memcpy (&sumRight, right + s, sizeof (sumRight));
                        // Unrolled: each head's vectors get registers of their own instead of an
                        // array walked by a loop.
    #pragma GCC unroll 4
                        for (size_t k = 0; k < N; ++k)
                        {
                            headreads::Frames8 frames;
                            headreads::read8 (quad[k], stepFour[k], baseFour[k], sourceLeft[k], sourceRight[k], frames);
                            sumLeft += frames.left * gains[k] * velocityGains[k];
                            sumRight += frames.right * gains[k] * velocityGains[k];
                        }
                        std::memcpy (left + s, &sumLeft, sizeof (sumLeft));
                        std::memcpy (right + s, &sumRight, sizeof (sumRight));
                    }

                    for (size_t k = 0; k < N; ++k)
                        position[k] = quad[k][0];
                }
            }
#endif
            if (n - s >= 4)
            {
                headreads::Double2 pair[N], stepTwice[N], baseTwice[N];
                dsp::Float4 gains[N], velocityGains[N];
                for (size_t k = 0; k < N; ++k)
                {
                    pair[k] = headreads::positionPair (position[k], step[k]);
                    stepTwice[k] = headreads::twice (step[k]);
                    baseTwice[k] = headreads::twice (base[k]);
                    gains[k] = dsp::broadcast (gain[k]);
                    velocityGains[k] = dsp::broadcast (velocityGain[k]);
                }

                for (; s + 4 <= n; s += 4)
                {
                    auto sumLeft = dsp::load4 (left + s), sumRight = dsp::load4 (right + s);
                    for (size_t k = 0; k < N; ++k)
                    {
                        const auto frames =
                            headreads::read4 (pair[k], stepTwice[k], baseTwice[k], sourceLeft[k], sourceRight[k]);
                        sumLeft += frames.left * gains[k] * velocityGains[k];
                        sumRight += frames.right * gains[k] * velocityGains[k];
                    }
                    dsp::store4 (left + s, sumLeft);
                    dsp::store4 (right + s, sumRight);
                }

                for (size_t k = 0; k < N; ++k)
                    position[k] = pair[k][0];
            }
            for (; s < n; ++s)
            {
                float sumLeft = left[s], sumRight = right[s];
                for (size_t k = 0; k < N; ++k)
                {
                    const double p = position[k] - base[k];
                    const auto j = (int) p;
                    const auto f = (float) (p - (double) j);

                    const float l = (1.0f - f) * sourceLeft[k][j] + f * sourceLeft[k][j + 1];
                    const float r = (1.0f - f) * sourceRight[k][j] + f * sourceRight[k][j + 1];

                    sumLeft += l * gain[k] * velocityGain[k];
                    sumRight += r * gain[k] * velocityGain[k];

                    position[k] += step[k];
                }
                left[s] = sumLeft;
                right[s] = sumRight;
            }
            i += n;
        }

        for (size_t k = 0; k < N; ++k)
        {
            group[k]->position = position[k];
            produced[k] = i < count ? i + renderSteady (*group[k], outLeft + i, outRight + i, count - i) : count;
        }
    }

    /** render<true> with the band-limited read, for every voice in the High quality: one read
        an output sample (into the bus's even samples) or two half a step apart, as the step's
        setup says, added into the bus at twice the output rate with the output sample's gain.
        A looping head wraps where the band-limited copies put it (BandLimitedSample::wrapAt).
        offset: where count starts in this call's samples. */
    int renderHigh (Voice& voice, float* busLeft, float* busRight, int count, int offset) const noexcept
    {
        if (slope == 0.0f && voice.currentPitch == (double) voice.targetPitch && voice.fadeStep == 0.0f
            && voice.fadeGain == 1.0f && voice.highFade == 0
            && (voice.highSetup.kernel == nullptr
                || voice.highSetup.readsAs (high->setupFor (stepFor (voice.currentPitch, 0)))))
            return renderHighSteady (voice, busLeft, busRight, count);

        double position = voice.position;
        double pitch = voice.currentPitch;
        const double targetPitch = voice.targetPitch;
        float fadeGain = voice.fadeGain;
        const float fadeStep = voice.fadeStep;
        const float velocityGain = voice.velocityGain;
        auto envelope = voice.envelope;
        const bool bending = slope != 0.0f;
        const double wrapAt = high->wrapAt();

        double stepPitch = pitch;
        double step = stepFor (pitch, offset);
        double setupStep = step;
        auto setup = high->setupFor (step);
        int produced = count;
        auto outgoing = voice.highOutgoing;
        int crossfade = voice.highFade;
        if (voice.highSetup.kernel != nullptr && ! voice.highSetup.readsAs (setup))
        {
            outgoing = voice.highSetup;
            crossfade = highCrossfadeSamples;
        }

        // One or two reads of the setup's from at, each adding read * weight into the bus at frame.
        const auto addReads = [&] (const dsp::BandLimitedSample::Setup& with, double& at, float weight, int frame)
        {
            const int n = with.readsPerSample;
            const double by = step / n;
            for (int k = 0; k < n; ++k)
            {
                if (k > 0 && looping && at >= wrapAt)
                    at = high->wrapped (at);

                float left = 0.0f, right = 0.0f;
                if (wide)
                    high->readWide (with, at, looping, left, right);
                else
                    high->read (with, at, looping, left, right);

                busLeft[2 * frame + k] += left * weight;
                busRight[2 * frame + k] += right * weight;
                at += by;
            }
        };

        for (int i = 0; i < count; ++i)
        {
            pitch += (targetPitch - pitch) * g;
            if (bending || pitch != stepPitch)
            {
                stepPitch = pitch;
                step = stepFor (pitch, offset + i);
                if (step != setupStep)
                {
                    setupStep = step;
                    const auto before = setup;
                    setup = high->setupFor (step);
                    if (! setup.readsAs (before))
                    {
                        outgoing = before;
                        crossfade = highCrossfadeSamples;
                    }
                }
            }

            const float e = envelope.getNextSample();

            if (looping && position >= wrapAt)
                position = high->wrapped (position);

            if (! envelope.isActive() || (! looping && position >= lastIndex) || std::isnan (position))
            {
                produced = i;
                break;
            }

            if (fadeStep > 0.0f)
            {
                fadeGain -= fadeStep;
                if (fadeGain <= 0.0f)
                {
                    produced = i;
                    break;
                }
            }

            const float gain = e * fadeGain * velocityGain;

            // Another copy or kernel lets through another share of what lies between half and
            // one and a half times the output rate, which the bus's sharp filter would ring at
            // if it changed at once: the two reads are crossfaded.
            if (crossfade == 0)
            {
                addReads (setup, position, gain, i);
                continue;
            }

            // A smooth step, whose own spectrum falls away fast enough to stay under the bus's band.
            const float t = (float) crossfade / (float) highCrossfadeSamples;
            const float fading = t * t * (3.0f - 2.0f * t);
            double from = position;
            addReads (outgoing, from, gain * fading, i);
            addReads (setup, position, gain * (1.0f - fading), i);
            --crossfade;
        }

        voice.envelope = envelope;
        voice.position = position;
        voice.currentPitch = pitch;
        voice.fadeGain = fadeGain;
        voice.highSetup = setup;
        voice.highOutgoing = outgoing;
        voice.highFade = crossfade;
        return produced;
    }

    /** renderHigh for a voice at rest that is not fading, with the same results: the step and
        its read are worked out once, the reads go in runs, and the envelope runs ahead over a
        stretch of samples (as renderSteady's). */
    int renderHighSteady (Voice& voice, float* busLeft, float* busRight, int count) const noexcept
    {
        constexpr int stretch = 128;
        double position = voice.position;
        const double step = stepFor (voice.currentPitch, 0);
        const auto setup = high->setupFor (step);
        const int perSample = setup.readsPerSample;
        const double readStep = step / perSample;
        voice.highSetup = setup;
        const double wrapAt = high->wrapAt();
        const float fadeGain = voice.fadeGain, velocityGain = voice.velocityGain;
        auto envelope = voice.envelope;

        for (int start = 0; start < count; start += stretch)
        {
            const int n = juce::jmin (stretch, count - start);
            const auto envelopeBefore = envelope;
            float e[stretch];
            const int live = envelopeAhead (envelope, e, n);

            float left[2 * stretch], right[2 * stretch];
            const auto add = [&] (int frames)
            {
                float gain[stretch];
                for (int f = 0; f < frames; ++f)
                    gain[f] = e[f] * fadeGain * velocityGain;

                float* toLeft = busLeft + 2 * start;
                float* toRight = busRight + 2 * start;
                if (perSample == 1)
                {
                    for (int f = 0; f < frames; ++f)
                    {
                        toLeft[2 * f] += left[f] * gain[f];
                        toRight[2 * f] += right[f] * gain[f];
                    }
                    return;
                }
                for (int f = 0; f < frames; ++f)
                {
                    toLeft[2 * f] += left[2 * f] * gain[f];
                    toLeft[2 * f + 1] += left[2 * f + 1] * gain[f];
                    toRight[2 * f] += right[2 * f] * gain[f];
                    toRight[2 * f + 1] += right[2 * f + 1] * gain[f];
                }
            };

            const int reads = perSample * juce::jmin (n, live);
            for (int j = 0; j < perSample * n;)
            {
                if (looping && position >= wrapAt)
                    position = high->wrapped (position);

                // An output sample's first read is where the voice may end, as in renderHigh.
                const bool first = j % perSample == 0;
                if (first && (j >= reads || (! looping && position >= lastIndex) || std::isnan (position)))
                {
                    const int frame = j / perSample;
                    if (frame < live)
                    {
                        envelope = envelopeBefore;
                        for (int k = 0; k <= frame; ++k)
                            envelope.getNextSample();
                    }
                    add (frame);
                    voice.envelope = envelope;
                    voice.position = position;
                    return start + frame;
                }

                // Up to the next wrap, end or idle envelope in one run; a second read is taken
                // whatever the end, as renderHigh takes it.
                const double limit = looping ? wrapAt : (first ? lastIndex : std::numeric_limits<double>::infinity());
                const int most = first ? reads - j : 1;
                const dsp::BandLimitedSample::Run run { readStep, limit, looping, most, left + j, right + j };
                j += wide ? high->readRunWide (setup, position, run) : high->readRun (setup, position, run);
            }
            add (n);
        }

        voice.envelope = envelope;
        voice.position = position;
        return count;
    }

    /** Adds the voice over count samples; returns how many it produced, fewer than count
        once the voice has ended (it ended at that sample). The ratio
        is recomputed only while the pitch or the bend moves, so a voice at rest pays for
        one power of two per call. */
    template <bool pitchMoves>
    int render (Voice& voice, float* outLeft, float* outRight, int count) const noexcept
    {
        double position = voice.position;
        double pitch = voice.currentPitch;
        const double targetPitch = voice.targetPitch;
        float fadeGain = voice.fadeGain;
        const float fadeStep = voice.fadeStep;
        const float velocityGain = voice.velocityGain;
        auto envelope = voice.envelope; // a local copy stays in registers
        const bool bending = slope != 0.0f;

        double stepPitch = pitch;
        double step = stepFor (pitch, 0);
        int produced = count;

        for (int i = 0; i < count; ++i)
        {
            if constexpr (pitchMoves)
            {
                pitch += (targetPitch - pitch) * g;

                if (bending || pitch != stepPitch)
                {
                    stepPitch = pitch;
                    step = stepFor (pitch, i);
                }
            }

            const float e = envelope.getNextSample();

            if (looping && position >= loopEnd)
                position = wrapped (position);

            if (! envelope.isActive() || (! looping && position >= lastIndex))
            {
                produced = i;
                break;
            }

            if (fadeStep > 0.0f)
            {
                fadeGain -= fadeStep;
                if (fadeGain <= 0.0f)
                {
                    produced = i;
                    break;
                }
            }

            const bool inLoop = looping && position >= loopBegin;
            const auto& source = inLoop ? loop : sample;
            const double p = inLoop ? position - loopBegin : position;
            const auto j = (int) p;
            const auto f = (float) (p - (double) j);

            const float left = (1.0f - f) * source.left[j] + f * source.left[j + 1];
            const float right = (1.0f - f) * source.right[j] + f * source.right[j + 1];

            outLeft[i] += left * e * fadeGain * velocityGain;
            outRight[i] += right * e * fadeGain * velocityGain;

            position += step;
        }

        voice.envelope = envelope;
        voice.position = position;
        voice.currentPitch = pitch;
        voice.fadeGain = fadeGain;
        return produced;
    }
};
} // namespace

void VoiceEngine::renderVoices (juce::AudioBuffer<float>& work, int startSample, int numSamples)
{
    numHeldVoiceEnds = 0;

    const auto& sample = store.current();
    const auto& sampleBuffer = sample.buffer;
    const auto& loopBuffer = sample.loop;
    const int loopStart = sample.loopStart, loopLength = sample.loopLength;

    const int length = sampleBuffer.getNumSamples();
    if (length == 0 || sampleBuffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    const float glideMs = load (values.glide);
    const float tune = load (values.tune);

    const float b0 = appliedBend;
    const float b1 = load (values.pbend) + wheelBend;
    appliedBend = b1;

    RenderCall call { StereoSource (sampleBuffer),
                      StereoSource (loopBuffer),
                      glideMs > glideOffAtMs ? dsp::smoothingCoefficient (glideMs * 0.001, hostSampleRate) : 1.0,
                      (double) sample.semitoneOffset + (double) tune + (double) b0,
                      (b1 - b0) / (float) numSamples,
                      sample.sourceSampleRate / hostSampleRate,
                      (double) (length - 1),
                      // The start check keeps the reads before the loop inside the sample whatever was installed.
                      isOn (load (values.infLoop)) && loopLength > 0 && loopLength < loopBuffer.getNumSamples()
                          && loopStart >= 0 && loopStart < length,
                      (double) loopStart,
                      (double) loopLength,
                      (double) loopStart + (double) loopLength,
                      wideVectors && wideVectorsAvailable() };

    float* const outLeft = work.getWritePointer (0, startSample);
    float* const outRight = work.getWritePointer (1, startSample);

    if (store.readQuality.load (std::memory_order_relaxed) == (int) dsp::ReadQuality::high && sample.high.isBuilt())
        call.high = &sample.high;

    // Voices whose envelopes hold go through in groups of up to four, in voice order, so that
    // the sums come out as they would one voice after another.
    constexpr int maxGroup = 4;
    Voice* group[maxGroup] {};
    float held[maxGroup] {};
    int grouped = 0;

    const auto finish = [&] (Voice& voice, int produced)
    {
        if (produced < numSamples)
        {
            if (voice.note >= 0)
                heldVoiceEnds[(size_t) numHeldVoiceEnds++] = produced;

            voice.active = false;
        }
    };

    const auto flush = [&]
    {
        int produced[maxGroup] {};
        switch (grouped)
        {
            case 1:
                produced[0] = call.renderSteady (*group[0], outLeft, outRight, numSamples);
                break;
            case 2:
                call.renderHeld<2> (group, held, outLeft, outRight, numSamples, produced);
                break;
            case 3:
                call.renderHeld<3> (group, held, outLeft, outRight, numSamples, produced);
                break;
            case 4:
                call.renderHeld<4> (group, held, outLeft, outRight, numSamples, produced);
                break;
            default:
                break;
        }
        for (int k = 0; k < grouped; ++k)
            finish (*group[k], produced[k]);
        grouped = 0;
    };

    if (call.high != nullptr)
    {
        // A bus that last played before a stretch of linear reads starts again from silence.
        if (! highBusLive)
            highBus.reset();
        highBusLive = true;

        for (int start = 0; start < numSamples; start += dsp::TwiceRateBus::maximumFrames)
        {
            const int n = juce::jmin (dsp::TwiceRateBus::maximumFrames, numSamples - start);
            highBus.clear (n);
            bool written = false;
            for (auto& voice : voices)
            {
                if (! voice.active)
                    continue;
                written = true;
                const int produced = call.renderHigh (voice, highBus.left(), highBus.right(), n, start);
                if (produced < n)
                    finish (voice, start + produced);
            }
            highBus.addTo (outLeft + start, outRight + start, n, written, call.wide);
        }
        return;
    }
    highBusLive = false;

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        const bool pitchMoves = call.slope != 0.0f || voice.currentPitch != (double) voice.targetPitch;
        const bool steady = ! pitchMoves && voice.fadeStep == 0.0f && voice.fadeGain == 1.0f;

        float value = 0.0f;
        if (steady && RenderCall::envelopeHolds (voice, value)
            && call.stepFor (voice.currentPitch, 0) >= RenderCall::minimumVectorStep)
        {
            group[grouped] = &voice;
            held[grouped] = value;
            if (++grouped == maxGroup)
                flush();
            continue;
        }

        flush();
        const int produced = steady       ? call.renderSteady (voice, outLeft, outRight, numSamples)
                             : pitchMoves ? call.render<true> (voice, outLeft, outRight, numSamples)
                                          : call.render<false> (voice, outLeft, outRight, numSamples);
        finish (voice, produced);
    }

    flush();
}

void VoiceEngine::restartHeldVoices()
{
    const int startOffset = store.current().startOffset;

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        // A released note has no key left to stop it: restarting it would leave it hanging.
        if (voice.note < 0 || voice.released)
        {
            voice.active = false;
            continue;
        }

        voice.position = (double) startOffset;
        voice.fadeGain = 1.0f;
        voice.fadeStep = 0.0f;
        voice.highSetup = {};
        voice.highFade = 0;
        voice.envelope.reset();
        voice.envelope.noteOn();
    }
}
