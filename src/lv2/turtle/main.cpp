// dirazozu2-lv2-turtle: writes the LV2 bundle's Turtle files at build time.
#include "TurtleWriter.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
    // Unchanged files keep their time, so that nothing depending on them is redone.
    bool writeIfChanged (const std::string& path, const std::string& text)
    {
        std::ifstream existing (path, std::ios::binary);
        std::ostringstream held;
        held << existing.rdbuf();
        if (existing && held.str() == text)
            return true;

        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool> (file.flush());
    }
}

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "Usage: dirazozu2-lv2-turtle BUNDLE_FOLDER BINARY_NAME VERSION MINOR MICRO\n"
                     "Writes manifest.ttl, dsp.ttl, ui.ttl, presets.ttl and modgui.ttl of the LV2 bundle into BUNDLE_FOLDER.\n";
        return 2;
    }

    const std::string folder = argv[1];
    const TurtleWriter writer ({ argv[2], std::atoi (argv[4]), std::atoi (argv[5]), argv[3] });

    const std::pair<const char*, std::string> files[] {
        { TurtleWriter::manifestFile, writer.manifest() },
        { TurtleWriter::pluginFile, writer.plugin() },
        { TurtleWriter::editorFile, writer.editor() },
        { TurtleWriter::presetsFile, writer.presets() },
        { TurtleWriter::modguiFile, writer.modgui() },
    };

    for (const auto& [name, text] : files)
    {
        if (! writeIfChanged (folder + "/" + name, text))
        {
            std::cerr << "dirazozu2-lv2-turtle: cannot write " << folder << "/" << name << "\n";
            return 1;
        }
    }

    return 0;
}
