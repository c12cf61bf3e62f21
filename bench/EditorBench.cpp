#include "KettlewaxProcessorProbe.h"
#include "ui/KettlewaxEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

/** Switches the editor's pre-composed backdrop off, to compare with drawing every layer. */
struct KettlewaxEditorProbe
{
    static void setUseShortcuts (KettlewaxEditor& e, bool on) { e.painter.setUseShortcuts (on); }
};

namespace
{
// One full frame, as the 33 ms timer repaints it. range(0) is the zoom in percent;
// range(1) is the way of drawing: 0 every layer in full (the reference), 1 from the
// composed layers while nothing moves, 2 from them while a slider moves every frame.
void editorFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto zoom = (float) state.range (0) / 100.0f;

    KettlewaxAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    partsOf (processor).hostState.guiScale.store (zoom);
    partsOf (processor).handOff.presetModified.store (true);
    partsOf (processor).handOff.outputLevelLeft.store (0.5f);
    partsOf (processor).handOff.outputLevelRight.store (0.25f);

    auto editor = std::unique_ptr<KettlewaxEditor> (dynamic_cast<KettlewaxEditor*> (processor.createEditor()));
    const auto mode = state.range (1);
    KettlewaxEditorProbe::setUseShortcuts (*editor, mode != 0);
    auto* attack = partsOf (processor).parameters.getParameter (ParamIDs::attack);
    int frame = 0;
    editor->timerCallback();

    juce::Image window (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);

    {
        juce::Graphics g (window); // first frame builds the caches
        editor->paint (g);
    }

    for (auto _ : state)
    {
        if (mode == 2)
            attack->setValueNotifyingHost ((float) (++frame % 90) / 90.0f);

        juce::Graphics g (window);
        editor->paint (g);
        benchmark::DoNotOptimize (window.getPixelAt (1, 1));
    }

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

BENCHMARK (editorFrame)
    ->ArgNames ({ "zoom", "layers" })
    ->Args ({ 100, 0 })
    ->Args ({ 300, 0 })
    ->Args ({ 100, 1 })
    ->Args ({ 300, 1 })
    ->Args ({ 100, 2 })
    ->Args ({ 300, 2 })
    ->Unit (benchmark::kMillisecond);
} // namespace
