"""MOD's pedal in the built LV2 bundle, as MOD's web interface (mod-ui, which MOD Desktop and MODEP run too) reads
and draws it.

1. Every Turtle file of the bundle parses (sordi), and the description says what MOD's interface and MOD's
   guidelines ask for: a modgui with one resources folder, icon template, stylesheet, screenshot and thumbnail, all
   there; a brand of at most 11 characters and a label of at most 16; a modgui:port list of the pedal's controls
   in the order of their ports; comments for the plug-in and every control port; a class that files it under
   Distortion whatever order mod-ui meets its classes in; the latency port's maximum; the power switch's named
   positions; the change-request feature under its own URI and the thread-safe restore.
2. The icon template, filled as mod-ui fills it (Mustache, with the template data and the namespaces mod-ui gives
   the template and the stylesheet), is drawn by headless Chromium from a server of this test's own on the
   loopback interface that answers as mod-ui does (/resources/NAME?uri=... from the plug-in's resources folder),
   with each film strip moved to the frame mod-ui's film widget shows for the control's default and the lamp lit
   as for a running pedal. The picture must be the bundle's screenshot (the committed reference, composed by
   tools/generate_resources.py from the same files): within 2 levels per channel, which is what rounding 8-bit
   colours through Skia's and Pillow's compositing of three overlapping layers can differ by; a control one pixel
   off, or one frame off, differs by far more. And every control of the modgui:port list has its film widget for
   its port symbol, the bypass its footswitch and lamp, every audio port its jack.

Usage: modgui_test.py BUNDLE SOURCE_DIR WORK_FOLDER
Prints what MOD's interface shows of the plug-in, and a final "N passed, M failed"; exits non-zero on a failure.
"""

import html.parser
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import urllib.parse
from pathlib import Path

from PIL import Image, ImageChops

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from check_report import Report  # noqa: E402

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
RDF_VALUE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
MOD = "http://moddevices.com/ns/mod#"
MODGUI = "http://moddevices.com/ns/modgui#"
STATE = "http://lv2plug.in/ns/ext/state#"
PPROPS = "http://lv2plug.in/ns/ext/port-props#"
DOAP = "http://usefulinc.com/ns/doap#"
CHANGE_REQUEST = "http://kx.studio/ns/lv2ext/control-input-port-change-request"
MUSTACHE = Path("/usr/share/javascript/mustache/mustache.js")
# Two levels of 255 per channel: see the docstring.
TOLERANCE = 2
# A version as mod-ui makes one for a plug-in it did not get from MOD's store: builder, micro and minor version,
# release, then the time it loaded it.
LOADED_AT = "1700000000000"


# ---------------------------------------------------------------------------------------------------------------
# The description, through sordi's N-Triples

TERM = re.compile(r'<([^>]*)>|(_:[A-Za-z0-9_.-]+)|"((?:[^"\\]|\\.)*)"(?:@[A-Za-z0-9-]+|\^\^<[^>]*>)?')


def unescape(text):
    return re.sub(r'\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] in "uU" and len(m.group(1)) > 1
                  else {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), text)


class Literal(str):
    """A literal's text, told apart from a URI or a blank node."""


def parse_ntriples(text, origin):
    triples = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        terms = []
        for match in TERM.finditer(line):
            uri, blank, literal = match.groups()
            terms.append(uri if uri is not None else (origin + blank if blank else Literal(unescape(literal))))
        if len(terms) != 3:
            raise ValueError(f"cannot read the triple {line!r}")
        triples.append(tuple(terms))
    return triples


class Graph:
    def __init__(self, triples):
        self.triples = triples

    def objects(self, subject, predicate):
        return [o for s, p, o in self.triples if s == subject and p == predicate]

    def one(self, subject, predicate):
        found = self.objects(subject, predicate)
        return found[0] if len(found) == 1 else None


def number(text):
    return float(text)


def read_bundle(bundle, report):
    triples = []
    for ttl in sorted(bundle.glob("*.ttl")):
        # Relative URIs as a host reads them: against the file's own.
        result = subprocess.run(["sordi", str(ttl), ttl.resolve().as_uri()], capture_output=True, text=True)
        if report.check(result.returncode == 0, f"{ttl.name} parses", result.stderr.strip()[:300]):
            # Blank node names are per file: keep them apart.
            triples += parse_ntriples(result.stdout, f"{ttl.name}#")
    return Graph(triples)


def plugin_ports(graph, plugin):
    ports = []
    for node in graph.objects(plugin, LV2 + "port"):
        types = graph.objects(node, RDF_TYPE)
        scale_points = sorted(({"value": number(graph.one(sp, RDF_VALUE)), "label": str(graph.one(sp, RDFS + "label"))}
                               for sp in graph.objects(node, LV2 + "scalePoint")), key=lambda sp: sp["value"])
        properties = [p.split("#")[-1] for p in graph.objects(node, LV2 + "portProperty")]
        ranges = {key: number(graph.one(node, LV2 + key)) for key in ("minimum", "maximum", "default")
                  if graph.one(node, LV2 + key) is not None}
        ports.append({
            "index": int(graph.one(node, LV2 + "index")),
            "symbol": str(graph.one(node, LV2 + "symbol")),
            "name": str(graph.one(node, LV2 + "name")),
            "comment": str(graph.one(node, RDFS + "comment") or ""),
            "designation": graph.one(node, LV2 + "designation") or "",
            "audio": LV2 + "AudioPort" in types,
            "control": LV2 + "ControlPort" in types,
            "input": LV2 + "InputPort" in types,
            "properties": properties,
            "ranges": ranges,
            "scalePoints": scale_points,
            "units": {},
        })
    return sorted(ports, key=lambda port: port["index"])


def mod_ui_category(types):
    """The one category mod-ui keeps (utils_lilv.cpp's rule, as its source has it): LV2's classes overwrite each
    other in the order met, and a class of MOD's own ends the search."""
    category = None
    for uri in types:
        if uri.startswith(LV2) and uri.endswith("Plugin") and uri != LV2 + "Plugin":
            category = uri[len(LV2):-len("Plugin")]
        elif uri.startswith(MOD) and uri.endswith("Plugin"):
            return uri[len(MOD):-len("Plugin")]
    return category


def check_description(bundle, graph, report):
    plugins = [s for s, p, o in graph.triples if p == RDF_TYPE and o == LV2 + "Plugin"]
    if not report.check(len(set(plugins)) == 1, "the bundle describes one plug-in"):
        return None
    plugin = plugins[0]
    report.check(any(str(o).endswith("/modgui.ttl") for o in graph.objects(plugin, RDFS + "seeAlso")),
                 "the manifest names modgui.ttl for the plug-in")

    types = graph.objects(plugin, RDF_TYPE)
    for wanted in (LV2 + "DistortionPlugin", LV2 + "SimulatorPlugin", MOD + "DistortionPlugin"):
        report.check(wanted in types, f"the plug-in is a {wanted.split('#')[0].split('/')[-2]}:{wanted.split('#')[1]}")
    orders = {"as declared": types, "reversed": types[::-1], "sorted": sorted(types),
              "sorted, reversed": sorted(types, reverse=True)}
    categories = {name: mod_ui_category(order) for name, order in orders.items()}
    report.check(set(categories.values()) == {"Distortion"}, "mod-ui files it under Distortion in any order",
                 str(categories))

    comment = graph.one(plugin, RDFS + "comment")
    report.check(bool(comment) and len(comment) > 40, "the plug-in has a description (rdfs:comment)")
    brand, label = graph.one(plugin, MOD + "brand"), graph.one(plugin, MOD + "label")
    report.check(bool(brand) and len(brand) <= 11, "mod:brand has at most 11 characters", repr(brand))
    report.check(bool(label) and len(label) <= 16, "mod:label has at most 16 characters", repr(label))

    features = graph.objects(plugin, LV2 + "optionalFeature")
    report.check(CHANGE_REQUEST in features, "the change-request feature is named by its own URI")
    report.check(STATE + "threadSafeRestore" in features, "the restore is declared thread-safe")
    report.check(not graph.objects(plugin, LV2 + "requiredFeature"), "no feature is required")
    report.check(not any("kxstudio.sf.net" in term for triple in graph.triples for term in triple),
                 "no term under kxstudio.sf.net")

    ports = plugin_ports(graph, plugin)
    controls = [port for port in ports if port["control"]]
    report.check(all(port["comment"] for port in controls), "every control port has an rdfs:comment",
                 ", ".join(port["symbol"] for port in controls if not port["comment"]))
    latency = next((port for port in controls if port["designation"] == LV2 + "latency"), None)
    report.check(latency is not None and latency["ranges"].get("maximum", 0) > latency["ranges"].get("minimum", 0),
                 "the latency port has a maximum", str(latency and latency["ranges"]))
    power = next((port for port in controls if port["symbol"] == "power"), None)
    report.check(power is not None and {"toggled", "enumeration"} <= set(power["properties"])
                 and [sp["value"] for sp in power["scalePoints"]] == [0.0, 1.0]
                 and all(sp["label"] for sp in power["scalePoints"]),
                 "the power switch is a toggle whose two positions have names",
                 str(power and power["scalePoints"]))

    guis = graph.objects(plugin, MODGUI + "gui")
    if not report.check(len(guis) == 1, "one modgui:gui"):
        return None
    gui = guis[0]
    files = {}
    for key in ("resourcesDirectory", "iconTemplate", "stylesheet", "screenshot", "thumbnail"):
        values = graph.objects(gui, MODGUI + key)
        if report.check(len(values) == 1 and values[0].startswith("file://"), f"modgui:{key} given once"):
            files[key] = Path(urllib.parse.unquote(urllib.parse.urlparse(values[0]).path))
    if len(files) < 5:
        return None
    resources = files["resourcesDirectory"]
    report.check(resources.is_dir() and resources.parent == bundle.resolve(), "the resources folder is in the bundle",
                 str(resources))
    for key in ("iconTemplate", "stylesheet", "screenshot", "thumbnail"):
        report.check(files[key].is_file() and files[key].parent == resources, f"modgui:{key} is in the resources folder",
                     str(files[key]))
    gui_brand, gui_label = graph.one(gui, MODGUI + "brand"), graph.one(gui, MODGUI + "label")
    report.check(gui_brand == brand and gui_label == label, "modgui:brand and modgui:label are the plug-in's")

    gui_ports = sorted(({"index": int(graph.one(node, LV2 + "index")), "symbol": str(graph.one(node, LV2 + "symbol")),
                         "name": str(graph.one(node, LV2 + "name"))} for node in graph.objects(gui, MODGUI + "port")),
                       key=lambda port: port["index"])
    pedal_controls = [port["symbol"] for port in controls
                      if port["input"] and "notOnGUI" not in port["properties"] and port["designation"] == ""
                      and "notAutomatic" not in port["properties"]]
    report.check([port["index"] for port in gui_ports] == list(range(len(gui_ports))),
                 "modgui:port indices run 0, 1, ... once each")
    report.check([port["symbol"] for port in gui_ports] == pedal_controls,
                 "modgui:port lists the pedal's controls in the order of their ports",
                 f"{[port['symbol'] for port in gui_ports]} against {pedal_controls}")
    report.check(all(port["name"] for port in gui_ports), "every modgui:port has a name")

    stylesheet = files["stylesheet"].read_text()
    used = set(re.findall(r"url\(/resources/([^){]+)\{\{\{ns\}\}\}\)", stylesheet))
    report.check(bool(used) and all((resources / name).is_file() for name in used),
                 "every picture the stylesheet names is in the resources folder", str(sorted(used)))
    named = used | {files[key].name for key in ("iconTemplate", "stylesheet", "screenshot", "thumbnail")}
    stray = sorted(p.name for p in resources.iterdir() if p.name not in named)
    report.check(not stray, "the resources folder holds nothing else", str(stray))
    with Image.open(files["screenshot"]) as shot, Image.open(files["thumbnail"]) as thumb:
        report.check(shot.format == "PNG" and thumb.format == "PNG" and thumb.size[1] <= 128
                     and abs(thumb.size[0] / thumb.size[1] - shot.size[0] / shot.size[1]) < 0.02,
                     "the screenshot and the thumbnail are PNG pictures of the same shape",
                     f"{shot.size}, {thumb.size}")

    return {"plugin": plugin, "types": types, "category": categories["as declared"], "comment": comment,
            "brand": brand, "label": label, "name": graph.one(plugin, DOAP + "name"), "ports": ports,
            "gui_ports": gui_ports, "files": files,
            "minor": graph.one(plugin, LV2 + "minorVersion"), "micro": graph.one(plugin, LV2 + "microVersion")}


# ---------------------------------------------------------------------------------------------------------------
# The template, filled and drawn

def js_escape(text):
    """JavaScript's escape(), which mod-ui namespaces a plug-in's resources with."""
    return urllib.parse.quote(text, safe="@*_+-./")


def js_round(value):
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def film_frame(port, film_steps):
    """The frame mod-ui's film widget shows for a port's default (its config and setValue, as its source has
    them): toggles have one step, enumerations one per scale point, integers one per whole number, and anything
    else one per frame."""
    value = port["ranges"]["default"]
    low, high = port["ranges"]["minimum"], port["ranges"]["maximum"]
    properties = port["properties"]
    points = port["scalePoints"]
    if "toggled" in properties:
        port_steps = 1
    elif "enumeration" in properties and len(points) >= 2:
        port_steps = len(points) - 1
    elif "integer" in properties:
        port_steps = int(high - low)
    else:
        port_steps = film_steps
    if "enumeration" in properties and points:
        steps = len(points) - 1
        for step in range(len(points) - 1):
            if value < points[step]["value"] + (points[step + 1]["value"] - points[step]["value"]) / 2:
                steps = step
                break
    else:
        if "integer" in properties:
            value = js_round(value)
        steps = js_round((value - low) * port_steps / (high - low))
    return min(film_steps, max(0, js_round(steps / port_steps * film_steps)))


def template_data(description):
    """What mod-ui's getTemplateData hands the icon template: the effect as its server describes it, the
    namespaces, brand and label, and the modgui's controls with each port's comment and scale points."""
    ports = description["ports"]
    version = "_".join(["", str(description["micro"]), str(description["minor"]), ""]) + "_" + LOADED_AT
    escaped = js_escape(description["plugin"])
    audio = {"input": [p for p in ports if p["audio"] and p["input"]],
             "output": [p for p in ports if p["audio"] and not p["input"]]}
    control_inputs = [p for p in ports if p["control"] and p["input"]]
    by_symbol = {p["symbol"]: p for p in control_inputs}
    controls = [dict(port, comment=by_symbol[port["symbol"]]["comment"],
                     scalePoints=by_symbol[port["symbol"]]["scalePoints"]) for port in description["gui_ports"]]
    effect = {
        "uri": description["plugin"], "name": description["name"], "brand": description["brand"],
        "label": description["label"], "comment": description["comment"],
        "ports": {"audio": audio, "control": {"input": control_inputs,
                                              "output": [p for p in ports if p["control"] and not p["input"]]},
                  "midi": {"input": [], "output": []}, "cv": {"input": [], "output": []}},
        "gui": {"brand": description["brand"], "label": description["label"], "ports": description["gui_ports"]},
        "parameters": [],
    }
    return {"effect": effect, "ns": f"?uri={escaped}&v={version}",
            "cns": "_" + escaped.replace("/", "_").replace("%", "_").replace(".", "_") + version,
            "brand": description["brand"], "label": description["label"], "controls": controls}


HARNESS = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,"><style>html, body { margin: 0; padding: 0; background: transparent; }</style>
<script src="/mustache.js"></script></head>
<body><div class="mod-pedal" id="pedal"></div>
<script>
// Fills the pedal as mod-ui does: the stylesheet with the namespaces, the icon template with the template data
// (into an element of class mod-pedal), then shows each control at its default and the pedal running.
(async () => {
    const data = await (await fetch("/data.json")).json();
    const uri = "?uri=" + encodeURIComponent(data.effect.uri);
    const css = await (await fetch("/effect/file/stylesheet" + uri)).text();
    const icon = await (await fetch("/effect/file/iconTemplate" + uri)).text();
    const style = document.createElement("style");
    style.textContent = Mustache.render(css, { ns: data.ns, cns: data.cns });
    document.head.appendChild(style);
    const pedal = document.getElementById("pedal");
    pedal.innerHTML = Mustache.render(icon, data);
    for (const element of pedal.querySelectorAll("[mod-role=input-control-port]")) {
        const frame = data.frames[element.getAttribute("mod-port-symbol")];
        const width = parseFloat(getComputedStyle(element).width);
        element.style.backgroundPosition = (-frame * width) + "px 0px";
    }
    for (const element of pedal.querySelectorAll("[mod-role=bypass-light]"))
        element.classList.add("on");
    for (const element of pedal.querySelectorAll("[mod-role=bypass]"))
        element.classList.add("off");
    const pictures = [];
    for (const element of pedal.querySelectorAll("*")) {
        const found = /url\\("?([^")]*)"?\\)/.exec(getComputedStyle(element).backgroundImage);
        if (found)
            pictures.push(new Promise(done => { const image = new Image(); image.onload = image.onerror = done;
                                                 image.src = found[1]; }));
    }
    await Promise.all(pictures);
    document.body.setAttribute("data-filled", String(pictures.length));
})();
</script></body></html>
"""


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(description, data, log):
    resources = description["files"]["resourcesDirectory"]
    files = description["files"]
    payload = json.dumps(data).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            log.append(format % args)

        def send(self, body, kind):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlparse(self.path)
            query = urllib.parse.parse_qs(url.query)
            ours = query.get("uri") == [description["plugin"]]
            if url.path == "/harness.html":
                return self.send(HARNESS.encode(), "text/html; charset=utf-8")
            if url.path == "/mustache.js":
                return self.send(MUSTACHE.read_bytes(), "text/javascript")
            if url.path == "/data.json":
                return self.send(payload, "application/json")
            if url.path in ("/effect/file/iconTemplate", "/effect/file/stylesheet") and ours:
                return self.send(files[url.path.split("/")[-1]].read_bytes(), "text/plain; charset=utf-8")
            # As mod-ui's /resources/: a file of the resources folder of the plug-in the query names.
            if url.path.startswith("/resources/") and ours:
                path = resources / urllib.parse.unquote(url.path[len("/resources/"):])
                if path.is_file() and path.parent == resources:
                    return self.send(path.read_bytes(), "image/png" if path.suffix == ".png" else "text/plain")
            self.send_error(404)

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium(work, url, size, *outputs):
    profile = work / "chromium-profile"
    shutil.rmtree(profile, ignore_errors=True)
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--hide-scrollbars", "--force-device-scale-factor=1",
               f"--window-size={size[0]},{size[1]}", "--default-background-color=00000000",
               "--virtual-time-budget=20000", *outputs, url]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    return subprocess.run(command, capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, HOME=str(work), XDG_CONFIG_HOME=str(work / ".config"),
                                   XDG_CACHE_HOME=str(work / ".cache")))


class Elements(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.elements = []

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))


def over_grey(image):
    grey = Image.new("RGBA", image.size, (128, 128, 128, 255))
    return Image.alpha_composite(grey, image.convert("RGBA")).convert("RGB")


def check_drawing(description, source, work, report):
    files = description["files"]
    reference_path = source / "resources" / "modgui" / files["screenshot"].name
    report.check(reference_path.read_bytes() == files["screenshot"].read_bytes(),
                 "the bundle's screenshot is the committed one")
    reference = Image.open(reference_path)
    frames = {}
    for port in description["gui_ports"]:
        info = next(p for p in description["ports"] if p["symbol"] == port["symbol"])
        film = re.search(r"\.dirazozu2-" + re.escape(port["symbol"]) + r" \{[^}]*width: (\d+)px;[^}]*"
                         r"url\(/resources/([^){]+)", files["stylesheet"].read_text())
        with Image.open(files["resourcesDirectory"] / film.group(2)) as strip:
            film_steps = max(1, js_round(strip.size[0] / int(film.group(1))) - 1)
        frames[port["symbol"]] = film_frame(info, film_steps)
    data = template_data(description)
    data["frames"] = frames

    log = []
    server = serve(description, data, log)
    url = f"http://127.0.0.1:{server.server_address[1]}/harness.html"
    try:
        drawn = work / "pedal.png"
        shot = chromium(work, url, reference.size, f"--screenshot={drawn}")
        dom = chromium(work, url, reference.size, "--dump-dom")
    finally:
        server.shutdown()
    (work / "server.log").write_text("\n".join(log) + "\n")
    (work / "pedal.html").write_text(dom.stdout)

    parser = Elements()
    parser.feed(dom.stdout)
    body = [attrs for tag, attrs in parser.elements if tag == "body"]
    report.check(bool(body) and int(body[0].get("data-filled", "0")) > 0,
                 "Chromium filled the template and loaded its pictures", dom.stderr.strip()[-300:])
    roles = [attrs for _, attrs in parser.elements if "mod-role" in attrs]
    widgets = {}
    for attrs in roles:
        if attrs["mod-role"] == "input-control-port":
            widgets.setdefault(attrs.get("mod-port-symbol"), []).append(attrs.get("mod-widget", "film"))
    wanted = [port["symbol"] for port in description["gui_ports"]]
    report.check(widgets == {symbol: ["film"] for symbol in wanted},
                 "every control of the modgui has one film widget for its port symbol", str(widgets))
    titles = {attrs.get("mod-port-symbol"): attrs.get("title", "") for attrs in roles
              if attrs["mod-role"] == "input-control-port"}
    report.check(all(next(p for p in description["ports"] if p["symbol"] == symbol)["comment"] in titles.get(symbol, "")
                     for symbol in wanted), "each control's comment is its tooltip")
    count = lambda role: sum(1 for attrs in roles if attrs["mod-role"] == role)
    report.check(count("bypass") == 1 and count("bypass-light") == 1 and count("drag-handle") == 1,
                 "one footswitch, one lamp and one drag handle")
    for role, direction in (("input-audio-port", True), ("output-audio-port", False)):
        symbols = sorted(attrs.get("mod-port-symbol") for attrs in roles if attrs["mod-role"] == role)
        expected = sorted(p["symbol"] for p in description["ports"] if p["audio"] and p["input"] == direction)
        report.check(symbols == expected, f"a jack for every audio {'input' if direction else 'output'}", str(symbols))
    report.check(not any(" 404 " in line for line in log), "every file the page asked for was there",
                 "; ".join(line for line in log if " 404 " in line))

    if not report.check(shot.returncode == 0 and drawn.is_file(), "Chromium drew the pedal", shot.stderr.strip()[-300:]):
        return
    picture = Image.open(drawn)
    if not report.check(picture.size == reference.size, "the drawing has the screenshot's size",
                        f"{picture.size} against {reference.size}"):
        return
    difference = ImageChops.difference(over_grey(picture), over_grey(reference))
    largest = max(high for _, high in difference.getextrema())
    differing = sum(1 for pixel in difference.getdata() if max(pixel) > 0)
    ImageChops.invert(difference.point(lambda v: min(255, v * 40))).save(work / "difference.png")
    report.check(largest <= TOLERANCE, f"Chromium's drawing is the screenshot within {TOLERANCE} levels",
                 f"largest difference {largest}, {differing} of {picture.size[0] * picture.size[1]} pixels differ; "
                 f"see {work}/pedal.png and difference.png")


def describe(description):
    """What MOD's interface shows of the plug-in, as its documentation and code predict it."""
    print(f"mod-ui: {description['brand']} {description['label']}, category {description['category']}")
    print(f"mod-ui: description: {description['comment']}")
    for port in description["gui_ports"]:
        info = next(p for p in description["ports"] if p["symbol"] == port["symbol"])
        points = " | ".join(sp["label"] for sp in info["scalePoints"])
        print(f"mod-ui: pedal control {port['index']}: {port['symbol']} ({port['name']}), film strip"
              + (f", positions {points}" if points else ""))
    for info in description["ports"]:
        if info["control"] and info["input"] and info["symbol"] not in [p["symbol"] for p in description["gui_ports"]]:
            kind = ("a list: " + " | ".join(sp["label"] for sp in info["scalePoints"])) if "enumeration" in info["properties"] \
                else "the host's own (" + (info["designation"].split("#")[-1] or "hidden") + ")"
            print(f"mod-ui: settings only: {info['symbol']} ({info['name']}), {kind}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    bundle, source, work = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    report = Report()
    graph = read_bundle(bundle, report)
    description = check_description(bundle, graph, report)
    if description is not None:
        describe(description)
        check_drawing(description, source, work, report)
    print(f"{report.passed} passed, {report.failed} failed")
    return 1 if report.failed or description is None else 0


if __name__ == "__main__":
    sys.exit(main())
