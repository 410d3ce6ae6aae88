-- Makes and saves a session of Ardour's headless Lua host (Dummy backend, 48 kHz) with a
-- stereo track "Voice" and the plug-in on it, enabled or bypassed by Ardour, or no plug-in.
-- Environment: SESSION_DIR (a folder that does not exist yet), PLUGIN_TYPE (VST3, LV2 or
-- none), PLUGIN_ID (the VST3 class id or the LV2 URI), BYPASS (1: bypassed by Ardour).
-- Prints "latency N" for the plug-in, then "saved".
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("SESSION_DIR"), "voice", 48000) ~= nil, "session not created")
local track = Session:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local kind = os.getenv ("PLUGIN_TYPE")

if kind ~= "none" then
    local pluginType = kind == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
    local proc = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("PLUGIN_ID"), pluginType, "")
    assert (not proc:isnil (), kind .. " not instantiated")
    track:add_processor_by_index (proc, 0, nil, true)

    if os.getenv ("BYPASS") == "1" then
        proc:to_insert ():enable (false)
    end

    print ("latency " .. proc:to_insert ():signal_latency ())
end

ARDOUR.LuaAPI.usleep (200000)
assert (Session:save_state ("", false, false, false, false, false) == 0, "session not saved")
close_session ()
print ("saved")
quit ()
