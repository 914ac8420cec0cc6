// Binds the low band knob strip to the film-strip drawing.
#include "CustomLookAndFeel2.h"

#include "BinaryData.h"

CustomLookAndFeel2::CustomLookAndFeel2()
    : FilmStripLookAndFeel (BinaryData::lowband_knob_png, BinaryData::lowband_knob_pngSize, stripFrameSize, stripSteps)
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;
