-- Made the fixture old-lv2-session/ (kept for the record; the checks do not run it): a session
-- of Ardour's headless Lua host (Dummy backend, 48 kHz) with a stereo track "Voice" and the OLD
-- LV2 (JUCE 7's wrapper, whose parameters are LV2 patch properties, not control ports) on it,
-- set through Ardour to Amount 33 %, Sensitivity 80 %, Frequency 200 Hz (the others at their
-- defaults), then saved: Ardour keeps the plug-in's own state (the state extension's
-- ...:StateString) under plugins/. Ardour shows each patch:writable property as a control named
-- "property-URI" that takes plain values; setting it sends the plug-in a patch:Set.
-- Environment: SESSION_DIR (a folder that does not exist yet, named old-lv2-session), LV2_URI.
-- Run with HOME a fresh folder and LV2_PATH a folder holding only a copy of the old bundle:
--   HOME=$PWD/home LV2_PATH=$PWD/lv2 SESSION_DIR=$PWD/old-lv2-session \
--   LV2_URI=https://velmora.audio/plugins/dabrelle ardour7-lua make_old_lv2_session.lua
-- then keep voice.ardour and plugins/ of the session.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("SESSION_DIR"), "voice", 48000) ~= nil, "session not created")
local track = Session:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local uri = os.getenv ("LV2_URI")
local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "LV2 not instantiated")
track:add_processor_by_index (proc, 0, nil, true)

local wanted = { amount = 33, sens = 80, freq = 200 }
local set = 0
local automatable = proc:to_automatable ()
for param in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (param, false)
    for id, value in pairs (wanted) do
        if control:name () == "property-" .. uri .. ":" .. id then
            control:set_value (value, PBD.GroupControlDisposition.NoGroup)
            print ("set " .. id .. " " .. control:get_value ())
            set = set + 1
        end
    end
end
assert (set == 3, "the plug-in's patch properties are not all there")

-- The patch:Set messages reach the plug-in in its next run: let the engine run, then save.
ARDOUR.LuaAPI.usleep (500000)
assert (Session:save_state ("", false, false, false, false, false) == 0, "session not saved")
close_session ()
print ("saved")
quit ()
