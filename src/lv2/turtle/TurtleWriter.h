// The LV2 bundle's Turtle files, written from the parameter table and the port layout.
#pragma once

#include <string>

/** Everything an LV2 host reads before it loads the binary: the manifest, the plug-in with its ports, its
    editor, its presets and the pedal MOD's hosts draw. Made from the same tables as the plug-in, so that the description and the code cannot
    disagree, and without loading the plug-in, so that a cross build writes them too. */
class TurtleWriter
{
public:
    struct Release
    {
        std::string binaryName; // the shared object, inside the bundle
        int minorVersion = 0, microVersion = 0;
        std::string version;    // the release's full version text
    };

    explicit TurtleWriter (Release releaseToDescribe);

    std::string manifest() const;
    std::string plugin() const;
    std::string editor() const;
    std::string presets() const;
    std::string modgui() const;

    static constexpr const char* manifestFile = "manifest.ttl";
    static constexpr const char* pluginFile = "dsp.ttl";
    static constexpr const char* editorFile = "ui.ttl";
    static constexpr const char* presetsFile = "presets.ttl";
    static constexpr const char* modguiFile = "modgui.ttl";

    // MOD's pedal: the folder in the bundle (the build copies resources/modgui there) and its files.
    static constexpr const char* modguiFolder = "modgui";
    static constexpr const char* modguiIconTemplate = "icon-dirazozu2.html";
    static constexpr const char* modguiStylesheet = "stylesheet-dirazozu2.css";
    static constexpr const char* modguiScreenshot = "screenshot-dirazozu2.png";
    static constexpr const char* modguiThumbnail = "thumbnail-dirazozu2.png";

    /** The plug-in's URI with a fragment: the editor, the port groups and the presets are named so. */
    static std::string uriWith (const char* fragment);

    /** A number as Turtle reads it back exactly: an integer where it is whole, a decimal otherwise. */
    static std::string number (double value);

    /** A text as a Turtle string literal. */
    static std::string quoted (const std::string& text);

private:
    std::string ports() const;

    Release release;
};
