// Binds the high band knob strip to the film-strip drawing.
#include "CustomLookAndFeel.h"

#include "BinaryData.h"

CustomLookAndFeel::CustomLookAndFeel()
    : FilmStripLookAndFeel (BinaryData::highband_knob_png, BinaryData::highband_knob_pngSize, stripFrameSize, stripSteps)
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;
