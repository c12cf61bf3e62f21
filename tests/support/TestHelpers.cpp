/*
 * Builds a KettlewaxAudioProcessor, feeds it parameters and MIDI and collects its sound, all on
 * the calling thread. The processor has to be prepared before it renders, and requests left in
 * handOff wait there until the message loop is pumped. The count of live ExpectJuceAssertions
 * scopes and the count of assertions seen are atomics shared by the whole process, because an
 * assertion may be logged from another thread.
 */
#include "TestHelpers.h"

#include <atomic>
#include <unistd.h>

namespace testhelpers
{
std::unique_ptr<KettlewaxAudioProcessor> makePreparedProcessor (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<KettlewaxAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void setParameter (KettlewaxAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = partsOf (processor).parameters.getParameter (id);
    jassert (parameter != nullptr);
    // A host speaks in normalised values, so the plain value goes through the parameter's own
    // range to 0..1 first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::AudioBuffer<float> render (KettlewaxAudioProcessor& processor,
                                 int numBlocks,
                                 int blockSize,
                                 std::function<void (int, juce::MidiBuffer&)> midiForBlock)
{
    juce::AudioBuffer<float> out (2, numBlocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        // A fresh buffer per block keeps one block's events from sounding again in the next. Event
        // positions count from the start of their own block.
        juce::MidiBuffer midi;
        if (midiForBlock)
            midiForBlock (b, midi);

        // processBlock works in place, so the last block's output is wiped before the buffer goes
        // in again.
        block.clear();
        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            out.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
    }

    return out;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    PositionInfo info;
    // With no tempo set, a position is still returned, only without a bpm.
    if (bpm.hasValue())
        info.setBpm (*bpm);
    return info;
}

void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool serveHandedOffPresetRequests (KettlewaxAudioProcessor& processor)
{
    // Program 0 is a real request, so a negative number stands for none; for a step, 0 does.
    const auto served = [&]
    {
        return partsOf (processor).handOff.pendingProgram.load() < 0
               && partsOf (processor).handOff.pendingPresetStep.load() == 0;
    };

    // The timer does the whole of a request in one callback, and it runs on this thread, so a
    // request that is no longer pending has been carried out.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! served())
    {
        // The clock is read only after served() has said no, so a request carried out by the last
        // pump still counts.
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        pumpMessages (KettlewaxAudioProcessor::presetRequestPollMs);
    }
    return true;
}

namespace
{
    std::atomic<int> assertionScopes { 0 }, assertionsSeen { 0 };
}

// Scopes may overlap: active() holds until the last one is gone. seen() is not reset between them,
// so a test compares it before and after.
ExpectJuceAssertions::ExpectJuceAssertions() noexcept { ++assertionScopes; }
ExpectJuceAssertions::~ExpectJuceAssertions() noexcept { --assertionScopes; }
bool ExpectJuceAssertions::active() noexcept { return assertionScopes.load() > 0; }
void ExpectJuceAssertions::noteOne() noexcept { ++assertionsSeen; }
int ExpectJuceAssertions::seen() noexcept { return assertionsSeen.load(); }

TemporaryFolder::TemporaryFolder()
{
    // ctest runs many test processes at once: a name unique to this process and moment
    // keeps two of them from ever sharing (and deleting) one folder.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    do
    {
        folder = temp.getChildFile ("kettlewax-test-" + juce::String (::getpid()) + "-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    } while (folder.exists());

    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder() { folder.deleteRecursively(); }
juce::AudioBuffer<float> constantStereo (float left, float right, int n)
{
    juce::AudioBuffer<float> buffer (2, n);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, n);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, n);
    return buffer;
}

} // namespace testhelpers
