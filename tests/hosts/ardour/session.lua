-- Drives Ardour headless for ArdourSessionTest, one step per process: records a generator into a stereo track through
-- DirazozU2, saves and renders ("create"); reopens, sets the output level, saves and renders ("set"); reopens, draws
-- an automation line for the output level, saves and renders ("automate"); reopens and renders ("reopen"). Each run
-- renders once: with two exports in one run this Ardour aborted more often. "resave" is "reopen" that saves before
-- rendering, for a session saved by an earlier build.
-- Usage: ardour7-lua session.lua create|set|automate|reopen|resave FOLDER VST3|LV2 EXPORT_PRESET_ID [VALUE [VALUE]]
-- VALUE is PostGain as the format's parameter takes it: normalised for the VST3, in dB for the LV2's control port;
-- "automate" takes the values at the start and the end of the recording. Lines starting with "dirazozu2:" are what
-- the test reads; any failure raises a Lua error, which ends the interpreter with status 1.

local mode, folder, format, exportPreset, value, endValue = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6]
local rate = 48000
local recordSeconds = 2
local lv2Uri = "https://plugins.velmora.example/DirazozU2"
-- PostGain is the fourth of the VST3's parameters and of the LV2's control ports.
local postGainIndex = 3

local function report (...) print ("dirazozu2: " .. table.concat ({ ... }, " ")) io.stdout:flush () end

local function waitUntil (condition, what)
	for _ = 1, 3000 do
		if condition () then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	error ("timed out waiting for " .. what)
end

-- A generator of the Dummy backend, recorded once, so that every later render reads the same samples from the
-- session's own file (the plain "Sine Wave" picks a new frequency in every run; it is not used).
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Square Sweep")
AudioEngine:set_sample_rate (rate)
assert (AudioEngine:start (false) == 0, "the Dummy backend did not start")

local session
if mode == "create" then
	session = create_session (folder, "session", rate)
else
	session = load_session (folder, "session")
end
assert (session, "no session")

local function loadedBinaries ()
	local seen = {}
	for line in io.lines ("/proc/self/maps") do
		local path = line:match ("(/%S*DirazozU2[^/]*%.so)$")
		if path and not seen[path] then seen[path] = true report ("binary", path) end
	end
end

local function exportRange (name, first, last)
	local export = session:simple_export ()
	export:set_folder (folder)
	export:set_name (name)
	export:set_range (first, last)
	assert (export:set_preset (exportPreset), "no export preset " .. exportPreset)
	assert (export:run_export (), "export " .. name .. " failed")
	report ("exported", name)
end

local track, plugin
if mode == "create" then
	local tracks = session:new_audio_track (2, 2, nil, 1, "DirazozU2 track", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true, false)
	track = tracks:front ()
	-- Plain WAV for the recording, as for the renders: this Ardour's writer aborted now and then in libsndfile's
	-- free while writing Broadcast WAV (its default), whatever plug-in was loaded.
	session:cfg ():set_native_file_header_format (ARDOUR.HeaderFormat.WAVE)
	local type = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	plugin = ARDOUR.LuaAPI.new_plugin (session, format == "VST3" and "DirazozU2" or lv2Uri, type, "")
	assert (not plugin:isnil (), "Ardour did not find DirazozU2 as " .. format)
	assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not added")

	-- Arming and rolling are requests the engine's thread carries out; each is waited for before the next.
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	waitUntil (function () return track:rec_enable_control ():get_value () == 1 end, "the track to be armed")
	session:maybe_enable_record (false)
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return session:actively_recording () end, "the recording to start")
	waitUntil (function () return session:transport_sample () >= recordSeconds * rate end, "the recording")
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return session:transport_stopped () end, "the transport to stop")
	-- The recorded region joins the playlist in Ardour's own post-transport work, after the transport reads as
	-- stopped; on a loaded machine that came later than the next line here.
	waitUntil (function () return not track:playlist ():region_list ():empty () end, "the recording to become a region")
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	session:disable_record (false, false)
else
	track = session:route_by_name ("DirazozU2 track"):to_track ()
	plugin = track:nth_plugin (0)
	assert (not plugin:isnil (), "the reopened track has no plug-in")
end

report ("plugin", plugin:to_insert ():plugin (0):name ())
loadedBinaries ()

local region
for r in track:playlist ():region_list ():iter () do region = r end
assert (region, "nothing was recorded")
local first = region:position ():samples ()
local last = first + region:length ():samples () - 1
report ("range", first, last)

if mode == "set" then
	assert (ARDOUR.LuaAPI.set_processor_param (plugin, postGainIndex, tonumber (value)), "PostGain not set")
	-- The plug-in glides to a new level over 0.05 s of the audio it processes. Counted in the engine's samples, not
	-- in time: on a loaded machine a fixed 0.2 s of sleep once left the glide unfinished when the export began.
	local settled = AudioEngine:processed_samples () + rate / 2
	waitUntil (function () return AudioEngine:processed_samples () >= settled end, "the new setting to be processed")
	if format == "LV2" then
		-- A preset of the host's own, which the test turns back into the plug-in's preset file.
		local preset = plugin:to_insert ():plugin (0):save_preset ("DirazozU2 test preset")
		assert (preset and preset.valid, "Ardour did not save a preset")
		report ("preset", preset.uri)
	end
end

if mode == "automate" then
	-- A line from one level at the start of the recording to another at its end, played back by the export.
	local insert = plugin:to_insert ()
	local portIndex, arguments = insert:plugin (0):nth_parameter (postGainIndex, true)
	assert (arguments[2], "no PostGain control")
	local control = insert:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, portIndex), false)
	assert (not control:isnil (), "no PostGain automation")
	local line = control:alist ()
	line:clear_list ()
	line:add (Temporal.timepos_t (first), tonumber (value), false, true)
	line:add (Temporal.timepos_t (last), tonumber (endValue), false, true)
	control:set_automation_state (ARDOUR.AutoState.Play)
	report ("automated", line:size ())
end

-- Saved before the render: after an export this Ardour's save now and then freed a damaged block of its own session
-- tree (XMLTree, in save_state) and aborted, and then did so in every retry of the same test.
if mode ~= "reopen" then
	assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
	report ("saved")
end

exportRange (mode == "create" and "default" or mode, first, last)

local postGain = ARDOUR.LuaAPI.get_processor_param (plugin, postGainIndex)
report ("postgain " .. string.format ("%.9g", postGain))
close_session ()
report ("closed")
