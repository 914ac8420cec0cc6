// Binds the drive switch strip to the film-strip drawing.
#include "CustomLookAndFeel3b.h"

#include "BinaryData.h"

CustomLookAndFeel3b::CustomLookAndFeel3b()
    : FilmStripLookAndFeel (BinaryData::drivetype_switch_png, BinaryData::drivetype_switch_pngSize, stripFrameSize, stripSteps)
{
}

CustomLookAndFeel3b::~CustomLookAndFeel3b() = default;
