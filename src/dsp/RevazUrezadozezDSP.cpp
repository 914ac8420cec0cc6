// Loading the three drive networks from the embedded documents and choosing one per block.
#include "RevazUrezadozezDSP.h"

#include "BinaryData.h"

RevazUrezadozezDSP::RevazUrezadozezDSP()
    : ProcessorBase (true, false, true)
{
    // The embedded texts end with a NUL byte, so they parse as C strings; the document is dropped once loaded.
    cleanSlot.loadModel (nlohmann::json::parse (BinaryData::test1_json));
    mediumSlot.loadModel (nlohmann::json::parse (BinaryData::test2_json));
    dirtySlot.loadModel (nlohmann::json::parse (BinaryData::test3_json));
}

RevazUrezadozezDSP::~RevazUrezadozezDSP() = default;

void RevazUrezadozezDSP::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    ProcessorBase::prepareToPlay (spec);

    // The slots are members, not children, so the graph walk above never reaches them.
    for (auto* slot : { &cleanSlot, &mediumSlot, &dirtySlot })
        slot->prepareToPlay (spec);
}

RTNeuralProcessor* RevazUrezadozezDSP::getSlot (int driveType) noexcept
{
    switch (driveType)
    {
        case cleanDriveType:  return &cleanSlot;
        case mediumDriveType: return &mediumSlot;
        case dirtyDriveType:  return &dirtySlot;
        default:              return nullptr;
    }
}

void RevazUrezadozezDSP::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector)
{
    if (auto* slot = getSlot (selector))
        slot->processBlock (buffer, midi, selector);
}
