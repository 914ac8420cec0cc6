// The LV2 bundle's Turtle files, written from the parameter table and the port layout.
#include "TurtleWriter.h"

#include "lv2/ControlPortChangeRequest.h"
#include "lv2/PortLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
    constexpr const char* prefixes =
        "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
        "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix mod:   <http://moddevices.com/ns/mod#> .\n"
        "@prefix modgui: <http://moddevices.com/ns/modgui#> .\n"
        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
        "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
        "\n";

    constexpr const char* brand = "Velmora";
    constexpr const char* label = "DirazozU2";
    constexpr const char* homepage = "https://plugins.velmora.example";
    constexpr const char* description = "Neural drive and impulse-response tone stage";
    // What pedal hosts show players under the name.
    constexpr const char* comment = "A drive and tone pedal: a small neural network adds grit in three characters, "
                                    "clean, medium and dirty, and a high and a low band made from measured impulse "
                                    "responses shape the tone. The drive can be switched out to use the tone alone.";

    // MOD's guidelines: a brand of at most 11 characters, a label of at most 16.
    static_assert (std::char_traits<char>::length (brand) <= 11 && std::char_traits<char>::length (label) <= 16);

    std::string uri() { return std::string ("<") + PortLayout::pluginUri + ">"; }

    void scalePoints (std::ostringstream& out, const ParameterTable::NamedValue* values, int count)
    {
        out << "        lv2:scalePoint";
        for (int i = 0; i < count; ++i)
            out << (i == 0 ? " " : " , ") << "[ rdfs:label " << TurtleWriter::quoted (values[i].name)
                << " ; rdf:value " << TurtleWriter::number (values[i].value) << " ]";
        out << " ;\n";
    }

    void range (std::ostringstream& out, double defaultValue, double minimum, double maximum)
    {
        out << "        lv2:default " << TurtleWriter::number (defaultValue) << " ;\n"
            << "        lv2:minimum " << TurtleWriter::number (minimum) << " ;\n"
            << "        lv2:maximum " << TurtleWriter::number (maximum) << " ;\n";
    }
}

TurtleWriter::TurtleWriter (Release releaseToDescribe) : release (std::move (releaseToDescribe)) {}

std::string TurtleWriter::uriWith (const char* fragment)
{
    return std::string ("<") + PortLayout::pluginUri + "#" + fragment + ">";
}

std::string TurtleWriter::number (double value)
{
    if (value == std::floor (value) && std::abs (value) < 1.0e9)
        return std::to_string ((long long) value);

    char text[32];
    for (int digits = 1; digits <= 17; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*f", digits, value);
        if (std::strtod (text, nullptr) == value)
            break;
    }
    return text;
}

std::string TurtleWriter::quoted (const std::string& text)
{
    std::string out = "\"";
    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string TurtleWriter::manifest() const
{
    std::ostringstream out;
    out << prefixes
        << uri() << "\n    a lv2:Plugin ;\n    lv2:binary <" << release.binaryName << "> ;\n"
        << "    rdfs:seeAlso <" << pluginFile << "> , <" << modguiFile << "> .\n\n"
        << uriWith ("ui") << "\n    a ui:X11UI ;\n    lv2:binary <" << release.binaryName << "> ;\n"
        << "    rdfs:seeAlso <" << editorFile << "> .\n\n"
        << uriWith ("preset-default") << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri() << " ;\n"
        << "    rdfs:seeAlso <" << presetsFile << "> .\n";
    return out.str();
}

std::string TurtleWriter::plugin() const
{
    std::ostringstream out;
    out << prefixes
        // The property the plug-in saves its state under (src/lv2/LV2Plugin.h), named for hosts and checkers.
        << uriWith (PortLayout::stateFragment) << "\n    a rdf:Property ;\n    rdfs:label \"state\" ;\n"
        << "    rdfs:comment \"The plug-in's settings: the bytes of its preset files, as an atom:Chunk.\" .\n\n"
        << uriWith ("input") << "\n    a pg:StereoGroup , pg:InputGroup ;\n    lv2:name \"Input\" ;\n"
        << "    lv2:symbol \"input\" .\n\n"
        << uriWith ("output") << "\n    a pg:StereoGroup , pg:OutputGroup ;\n    lv2:name \"Output\" ;\n"
        << "    lv2:symbol \"output\" ;\n    pg:source " << uriWith ("input") << " .\n\n"
        << uri() << "\n"
        // A neural drive with a tone stage: filed with distortions, and with simulators of amplifiers and pedals.
        // MOD's hosts keep one class: the last of LV2's they meet, unless they meet one of MOD's, which overrules
        // it and ends the search. MOD's Distortion so settles it whatever the order; other hosts see LV2's two.
        << "    a lv2:Plugin , lv2:DistortionPlugin , lv2:SimulatorPlugin , mod:DistortionPlugin , doap:Project ;\n"
        << "    doap:name \"DirazozU2\" ;\n"
        << "    doap:description " << quoted (description) << " ;\n"
        << "    rdfs:comment " << quoted (comment) << " ;\n"
        << "    doap:license <http://opensource.org/licenses/GPL-3.0> ;\n"
        << "    doap:maintainer [ foaf:name " << quoted (brand) << " ; foaf:homepage <" << homepage << "> ] ;\n"
        << "    doap:release [ doap:revision " << quoted (release.version) << " ] ;\n"
        << "    mod:brand " << quoted (brand) << " ;\n"
        << "    mod:label " << quoted (label) << " ;\n"
        << "    lv2:minorVersion " << release.minorVersion << " ;\n"
        << "    lv2:microVersion " << release.microVersion << " ;\n"
        // Nothing is required (lv2apply offers no feature at all): the map names the state's types, and a host's
        // block lengths and change requests are used when offered. A restore may run beside run(): it reads no
        // port the audio thread has looked at, and hands the processor its state as the VST3 does
        // (tests/lv2/LV2RestoreThreadTest.cpp).
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ,\n"
        << "        state:threadSafeRestore , <" << controlPortChangeRequestUri << "> ;\n"
        << "    opts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui " << uriWith ("ui") << " ;\n"
        << "    pg:mainInput " << uriWith ("input") << " ;\n"
        << "    pg:mainOutput " << uriWith ("output") << " ;\n"
        << ports();
    return out.str();
}

std::string TurtleWriter::ports() const
{
    std::ostringstream out;

    for (uint32_t index = 0; index < PortLayout::numPorts; ++index)
    {
        const auto& port = PortLayout::ports[index];
        out << (index == 0 ? "    lv2:port [\n" : "    ] , [\n");

        switch (port.role)
        {
            case PortLayout::Role::audioInput:
            case PortLayout::Role::audioOutput:
            {
                const auto input = port.role == PortLayout::Role::audioInput;
                out << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                    << "        pg:group " << uriWith (input ? "input" : "output") << " ;\n"
                    << "        lv2:designation " << (port.parameterIndex == 0 ? "pg:left" : "pg:right") << " ;\n";
                break;
            }

            case PortLayout::Role::parameter:
            {
                const auto& parameter = ParameterTable::parameters[port.parameterIndex];
                out << "        a lv2:ControlPort , lv2:InputPort ;\n";
                range (out, parameter.defaultValue, parameter.minimum, parameter.maximum);

                if (parameter.kind == ParameterTable::Kind::level)
                    out << "        units:unit units:db ;\n";
                else if (parameter.kind == ParameterTable::Kind::choice)
                    out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
                else if (parameter.namedValues != nullptr)
                    // A switch whose positions have names: hosts show the names (MOD a list, PiPedal an A/B
                    // switch, Zynthian the labels), not a bare on/off whose lit side would mean the drive is out.
                    out << "        lv2:portProperty lv2:toggled , lv2:integer , lv2:enumeration ;\n";
                else
                    out << "        lv2:portProperty lv2:toggled , lv2:integer ;\n";

                if (parameter.namedValues != nullptr)
                    scalePoints (out, parameter.namedValues, parameter.numNamedValues);
                break;
            }

            case PortLayout::Role::quality:
                // A setting of the session rather than of the sound over time: hosts should not automate it.
                out << "        a lv2:ControlPort , lv2:InputPort ;\n";
                range (out, 0.0, 0.0, 1.0);
                out << "        lv2:portProperty lv2:integer , lv2:enumeration , pprops:notAutomatic ;\n";
                scalePoints (out, PortLayout::qualities, 2);
                break;

            case PortLayout::Role::enabled:
                out << "        a lv2:ControlPort , lv2:InputPort ;\n"
                    << "        lv2:designation lv2:enabled ;\n";
                range (out, 1.0, 0.0, 1.0);
                out << "        lv2:portProperty lv2:toggled , lv2:integer , pprops:notOnGUI ;\n";
                break;

            case PortLayout::Role::latency:
                out << "        a lv2:ControlPort , lv2:OutputPort ;\n"
                    << "        lv2:designation lv2:latency ;\n"
                    << "        lv2:minimum 0 ;\n"
                    << "        lv2:maximum " << PortLayout::maximumLatencySamples << " ;\n"
                    << "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
                    << "        units:unit units:frame ;\n";
                break;
        }

        out << "        lv2:index " << index << " ;\n"
            << "        lv2:symbol " << quoted (port.symbol) << " ;\n"
            << "        lv2:name " << quoted (port.name) << " ;\n";
        if (port.comment != nullptr)
            out << "        rdfs:comment " << quoted (port.comment) << " ;\n";
    }

    out << "    ] .\n";
    return out.str();
}

std::string TurtleWriter::editor() const
{
    std::ostringstream out;
    out << prefixes
        << uriWith ("ui") << "\n    a ui:X11UI ;\n"
        // The editor works on the running processor, in the host's window, and is driven from the host's idle calls.
        << "    lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "    lv2:optionalFeature ui:resize , ui:touch ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:resize ;\n";

    bool first = true;
    for (uint32_t index = 0; index < PortLayout::numPorts; ++index)
    {
        if (! PortLayout::isStateControl (PortLayout::ports[index].role))
            continue;
        out << (first ? "    ui:portNotification [\n" : "    ] , [\n")
            << "        ui:plugin " << uri() << " ;\n"
            << "        lv2:symbol " << quoted (PortLayout::ports[index].symbol) << " ;\n"
            << "        ui:protocol ui:floatProtocol ;\n";
        first = false;
    }
    out << "    ] .\n";
    return out.str();
}

std::string TurtleWriter::modgui() const
{
    // MOD's web interface draws the plug-in as its own pedal from these files (resources/modgui, made by
    // tools/generate_resources.py from the editor's artwork), and lists its controls in the order of its ports.
    std::ostringstream out;
    out << prefixes
        << uri() << "\n    modgui:gui [\n"
        << "        modgui:resourcesDirectory <" << modguiFolder << "> ;\n"
        << "        modgui:iconTemplate <" << modguiFolder << "/" << modguiIconTemplate << "> ;\n"
        << "        modgui:stylesheet <" << modguiFolder << "/" << modguiStylesheet << "> ;\n"
        << "        modgui:screenshot <" << modguiFolder << "/" << modguiScreenshot << "> ;\n"
        << "        modgui:thumbnail <" << modguiFolder << "/" << modguiThumbnail << "> ;\n"
        << "        modgui:brand " << quoted (brand) << " ;\n"
        << "        modgui:label " << quoted (label) << " ;\n";

    int guiIndex = 0;
    for (uint32_t index = 0; index < PortLayout::numPorts; ++index)
    {
        const auto& port = PortLayout::ports[index];
        if (port.role != PortLayout::Role::parameter)
            continue;
        out << (guiIndex == 0 ? "        modgui:port [\n" : "        ] , [\n")
            << "            lv2:index " << guiIndex << " ;\n"
            << "            lv2:symbol " << quoted (port.symbol) << " ;\n"
            << "            lv2:name " << quoted (port.name) << " ;\n";
        ++guiIndex;
    }
    out << "        ] ;\n    ] .\n";
    return out.str();
}

std::string TurtleWriter::presets() const
{
    // The defaults of every control the state holds, as a named preset: hosts list no unnamed one.
    std::ostringstream out;
    out << prefixes
        << uriWith ("preset-default") << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri() << " ;\n"
        << "    rdfs:label \"Default\" ;\n";

    bool first = true;
    for (uint32_t index = 0; index < PortLayout::numPorts; ++index)
    {
        const auto& port = PortLayout::ports[index];
        if (! PortLayout::isStateControl (port.role))
            continue;
        const auto value = port.role == PortLayout::Role::parameter
                               ? (double) ParameterTable::parameters[port.parameterIndex].defaultValue
                               : 0.0;
        out << (first ? "    lv2:port [\n" : "    ] , [\n")
            << "        lv2:symbol " << quoted (port.symbol) << " ;\n"
            << "        pset:value " << number (value) << " ;\n";
        first = false;
    }
    out << "    ] .\n";
    return out.str();
}
