// Drawing with juce::Graphics only, so the pictures come from the same code on every machine that builds the plug-in.
#include "PlotPanel.h"

#include <cmath>
#include <limits>

const juce::Colour PlotPanel::panelColour (0xff1d1f23);
const juce::Colour PlotPanel::plotColour (0xff0a0c0e);
const juce::Colour PlotPanel::gridColour (0xff34383e);
const juce::Colour PlotPanel::textColour (0xffe9e3d3);
const juce::Colour PlotPanel::scaleColour (0xffa7acb2);

namespace
{
    constexpr float margin = 14.0f;
    constexpr float barWidthInSteps = 0.8f; // of the space between two x ticks, shared by the bar series
}

PlotPanel::PlotPanel (juce::String titleToUse, Axis x, Axis y)
    : title (std::move (titleToUse)), xAxis (std::move (x)), yAxis (std::move (y))
{
}

float PlotPanel::toX (double value, juce::Rectangle<float> plot) const
{
    const auto fraction = xAxis.logarithmic ? std::log (value / xAxis.minimum) / std::log (xAxis.maximum / xAxis.minimum)
                                            : (value - xAxis.minimum) / (xAxis.maximum - xAxis.minimum);
    return plot.getX() + (float) fraction * plot.getWidth();
}

float PlotPanel::toY (double value, juce::Rectangle<float> plot) const
{
    const auto fraction = (value - yAxis.minimum) / (yAxis.maximum - yAxis.minimum);
    return plot.getBottom() - (float) fraction * plot.getHeight();
}

void PlotPanel::draw (juce::Graphics& g, juce::Rectangle<float> area, const juce::Font& font) const
{
    g.setColour (panelColour);
    g.fillRect (area);

    auto inner = area.reduced (margin);
    g.setColour (textColour);
    g.setFont (font.withHeight (20.0f));
    g.drawText (title, inner.removeFromTop (28.0f), juce::Justification::centredLeft);

    // Room for the y label and tick numbers on the left and the x ticks and label below.
    auto plot = inner.withTrimmedLeft (62.0f).withTrimmedBottom (48.0f).withTrimmedTop (6.0f).withTrimmedRight (8.0f);
    g.setColour (plotColour);
    g.fillRect (plot);

    g.setFont (font.withHeight (14.0f));

    for (const auto tick : xAxis.ticks)
    {
        const auto x = toX (tick, plot);
        g.setColour (gridColour);
        g.drawVerticalLine ((int) std::round (x), plot.getY(), plot.getBottom());
        g.setColour (scaleColour);
        g.drawText (xAxis.tickText (tick), juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 4.0f, 80.0f, 18.0f),
                    juce::Justification::centredTop);
    }

    for (const auto tick : yAxis.ticks)
    {
        const auto y = toY (tick, plot);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) std::round (y), plot.getX(), plot.getRight());
        g.setColour (scaleColour);
        g.drawText (yAxis.tickText (tick), juce::Rectangle<float> (plot.getX() - 48.0f, y - 9.0f, 44.0f, 18.0f),
                    juce::Justification::centredRight);
    }

    g.setColour (textColour);
    g.setFont (font.withHeight (15.0f));
    g.drawText (xAxis.label, juce::Rectangle<float> (plot.getX(), plot.getBottom() + 24.0f, plot.getWidth(), 20.0f),
                juce::Justification::centred);

    {
        juce::Graphics::ScopedSaveState rotated (g);
        const auto centre = juce::Point<float> (inner.getX() + 9.0f, plot.getCentreY());
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.drawText (yAxis.label, juce::Rectangle<float> (plot.getHeight(), 20.0f).withCentre (centre),
                    juce::Justification::centred);
    }

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (plot.toNearestInt());

        for (size_t i = 0; i < series_.size(); ++i)
            drawSeries (g, series_[i], (int) i, plot);
    }

    g.setColour (scaleColour);
    g.drawRect (plot, 1.0f);
    drawLegend (g, plot, font);
}

void PlotPanel::drawSeries (juce::Graphics& g, const Series& series, int index, juce::Rectangle<float> plot) const
{
    g.setColour (series.colour);

    if (series.style == Style::bars)
    {
        int barSeries = 0, position = 0;
        for (size_t i = 0; i < series_.size(); ++i)
            if (series_[i].style == Style::bars)
            {
                if ((int) i == index)
                    position = barSeries;
                ++barSeries;
            }

        const auto step = xAxis.ticks.size() > 1 ? std::abs (toX (xAxis.ticks[1], plot) - toX (xAxis.ticks[0], plot))
                                                 : plot.getWidth() / 10.0f;
        const auto width = step * barWidthInSteps / (float) barSeries;

        for (const auto& point : series.points)
        {
            const auto left = toX (point.x, plot) - step * barWidthInSteps / 2.0f + (float) position * width;
            const auto top = toY (point.y, plot);
            g.fillRect (juce::Rectangle<float> (left, top, width - 1.0f, plot.getBottom() - top));
        }

        return;
    }

    juce::Path path;

    for (const auto& point : series.points)
    {
        const juce::Point<float> at (toX (point.x, plot), toY (point.y, plot));

        // Path::isEmpty() stays true until a line is added, so the first point is told apart by position.
        if (&point == &series.points.front())
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }

    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (series.style == Style::dashedLine)
    {
        const float dashes[] { 7.0f, 5.0f };
        juce::Path dashed;
        stroke.createDashedStroke (dashed, path, dashes, 2);
        g.fillPath (dashed);
    }
    else
    {
        g.strokePath (path, stroke);
    }
}

void PlotPanel::drawLegend (juce::Graphics& g, juce::Rectangle<float> plot, const juce::Font& font) const
{
    constexpr float rowHeight = 18.0f, swatch = 18.0f;
    const auto legendFont = font.withHeight (13.0f);
    float textWidth = 0.0f;
    int rows = 0;

    for (const auto& series : series_)
        if (series.legend.isNotEmpty())
        {
            textWidth = juce::jmax (textWidth, legendFont.getStringWidthFloat (series.legend));
            ++rows;
        }

    if (rows == 0)
        return;

    // The corner where the legend hides the fewest measured points.
    const auto size = juce::Rectangle<float> (swatch + textWidth + 20.0f, rows * rowHeight + 8.0f);
    const auto inside = plot.reduced (8.0f);
    const juce::Rectangle<float> corners[] {
        size.withPosition (inside.getRight() - size.getWidth(), inside.getY()),
        size.withPosition (inside.getPosition()),
        size.withPosition (inside.getRight() - size.getWidth(), inside.getBottom() - size.getHeight()),
        size.withPosition (inside.getX(), inside.getBottom() - size.getHeight()),
    };
    auto box = corners[0];
    auto fewest = std::numeric_limits<int>::max();

    for (const auto& corner : corners)
    {
        int covered = 0;
        for (const auto& series : series_)
            for (const auto& point : series.points)
                if (series.style == Style::bars ? corner.intersects (juce::Rectangle<float> (toX (point.x, plot), toY (point.y, plot), 1.0f,
                                                                                               plot.getBottom() - toY (point.y, plot)))
                                                : corner.contains (toX (point.x, plot), toY (point.y, plot)))
                    ++covered;

        if (covered < fewest)
        {
            fewest = covered;
            box = corner;
        }
    }

    g.setColour (panelColour.withAlpha (0.85f));
    g.fillRoundedRectangle (box, 4.0f);
    box.reduce (6.0f, 4.0f);
    g.setFont (legendFont);

    for (const auto& series : series_)
    {
        if (series.legend.isEmpty())
            continue;

        auto row = box.removeFromTop (rowHeight);
        g.setColour (series.colour);
        const auto mark = row.removeFromLeft (swatch);

        if (series.style == Style::bars)
            g.fillRect (mark.reduced (3.0f));
        else
            g.fillRect (mark.withSizeKeepingCentre (swatch, 2.5f));

        g.setColour (textColour);
        g.drawText (series.legend, row.withTrimmedLeft (6.0f), juce::Justification::centredLeft);
    }
}

std::vector<double> PlotPanel::ticksFrom (double first, double last, double step)
{
    std::vector<double> ticks;

    for (auto value = first; value <= last + step * 1.0e-6; value += step)
        ticks.push_back (std::abs (value) < step * 1.0e-6 ? 0.0 : value);

    return ticks;
}

std::vector<double> PlotPanel::frequencyTicks (double low, double high)
{
    std::vector<double> ticks;

    for (double decade = 1.0; decade <= high; decade *= 10.0)
        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (decade * multiple >= low * 0.999 && decade * multiple <= high * 1.001)
                ticks.push_back (decade * multiple);

    return ticks;
}

juce::String PlotPanel::frequencyText (double hertz)
{
    return hertz >= 1000.0 ? juce::String (hertz / 1000.0) + "k" : juce::String (hertz);
}
