// Binds the drive knob strip to the film-strip drawing.
#include "CustomLookAndFeel2b.h"

#include "BinaryData.h"

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripLookAndFeel (BinaryData::predrive_knob_png, BinaryData::predrive_knob_pngSize, stripFrameSize, stripSteps)
{
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;
