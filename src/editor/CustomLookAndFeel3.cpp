// Binds the output knob strip to the film-strip drawing.
#include "CustomLookAndFeel3.h"

#include "BinaryData.h"

CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripLookAndFeel (BinaryData::postgain_knob_png, BinaryData::postgain_knob_pngSize, stripFrameSize, stripSteps)
{
}

CustomLookAndFeel3::~CustomLookAndFeel3() = default;
