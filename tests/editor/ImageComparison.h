// Pixel comparisons for the editor tests: how far a drawn area is from an expected picture.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ImageComparison
{
    /** The largest difference of any premultiplied channel between two equally sized areas. */
    int maxChannelDifference (const juce::Image& actual, juce::Rectangle<int> actualArea,
                              const juce::Image& expected, juce::Rectangle<int> expectedArea);

    /** The mean absolute channel difference between two equally sized areas, over all four channels. */
    double meanChannelDifference (const juce::Image& actual, juce::Rectangle<int> actualArea,
                                  const juce::Image& expected, juce::Rectangle<int> expectedArea);

    /** Pixels in area whose alpha is above zero. */
    int countVisiblePixels (const juce::Image& image, juce::Rectangle<int> area);

    /** The smallest rectangle holding every pixel of area whose alpha is above zero; empty when there is none. */
    juce::Rectangle<int> visibleBounds (const juce::Image& image, juce::Rectangle<int> area);

    /** Pixels in area whose colour is within tolerance of colour on every channel (alpha included). */
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

    /** An opaque copy of background with picture drawn over it at position, as the window composes them. */
    juce::Image composite (const juce::Image& background, const juce::Image& picture, juce::Point<int> position);

    /** image shrunk to half size by averaging each 2 x 2 block, the ideal of a half-size rendering. */
    juce::Image halve (const juce::Image& image);
}
