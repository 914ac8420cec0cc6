#include "WindowPicture.h"

// After JUCE's headers: Xlib defines macros (None, Bool, Status) that would clash with names inside them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

juce::Image WindowPicture::capture (void* nativeWindow)
{
    // A connection of its own to the display DISPLAY names, so nothing here depends on JUCE's.
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display == nullptr || nativeWindow == nullptr)
        return {};

    const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (nativeWindow);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display.get(), window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    // XDestroyImage and XGetPixel are macros calling through the image's own functions.
    const auto destroy = [] (XImage* image) { XDestroyImage (image); };
    const std::unique_ptr<XImage, decltype (destroy)> read (
        XGetImage (display.get(), window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap),
        destroy);
    if (read == nullptr)
        return {};

    juce::Image picture (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (read.get(), x, y);
            const auto channel = [&pixel] (unsigned long mask)
            {
                // Scaled from the visual's channel mask, whatever its position and width.
                const auto shift = __builtin_ctzl (mask);
                return (juce::uint8) juce::jlimit (0ul, 255ul, ((pixel & mask) >> shift) * 255ul / (mask >> shift));
            };
            pixels.setPixelColour (x, y, juce::Colour (channel (read->red_mask), channel (read->green_mask), channel (read->blue_mask)));
        }

    return picture;
}
