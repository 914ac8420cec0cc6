-- Drives Ardour headless for ArdourSessionTest, one step per process: records a generator into a stereo track through
-- DirazozU2, renders and saves ("create"); reopens, sets the output level, renders and saves ("set"); reopens and
-- renders ("reopen"). Each run renders once: with two exports in one run this Ardour aborted more often.
-- Usage: ardour7-lua session.lua create|set|reopen FOLDER VST3|LV2 EXPORT_PRESET_ID [VALUE]
-- VALUE is the normalised PostGain for the VST3, or the name of the preset the LV2 loads. Lines starting with
-- "dirazozu2:" are what the test reads; any failure raises a Lua error, which ends the interpreter with status 1.

local mode, folder, format, exportPreset, value = arg[1], arg[2], arg[3], arg[4], arg[5]
local rate = 48000
local recordSeconds = 2
local lv2Uri = "https://plugins.velmora.example/DirazozU2"
local postGainIndex = 3 -- the VST3's fourth parameter; the LV2 has no control port for it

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
	if format == "VST3" then
		assert (ARDOUR.LuaAPI.set_processor_param (plugin, postGainIndex, tonumber (value)), "PostGain not set")
	else
		local lv2 = plugin:to_insert ():plugin (0)
		local preset = lv2:preset_by_label (value)
		assert (preset and preset.valid, "Ardour has no preset " .. value)
		assert (lv2:load_preset (preset), "the preset " .. value .. " was not loaded")
	end
	-- The plug-in glides to a new level over 0.05 s of the audio it processes. Counted in the engine's samples, not
	-- in time: on a loaded machine a fixed 0.2 s of sleep once left the glide unfinished when the export began.
	local settled = AudioEngine:processed_samples () + rate / 2
	waitUntil (function () return AudioEngine:processed_samples () >= settled end, "the new setting to be processed")
end

exportRange (mode == "create" and "default" or mode, first, last)

if mode ~= "reopen" then
	assert (session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
	report ("saved")
end

if format == "VST3" then
	local postGain = ARDOUR.LuaAPI.get_processor_param (plugin, postGainIndex)
	report ("postgain " .. string.format ("%.9g", postGain))
end
close_session ()
report ("closed")
