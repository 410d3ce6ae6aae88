-- Loads the VST3 and the LV2 into a session of Ardour's headless Lua host (Dummy backend at
-- 48 kHz) and prints one line per check: "ok ..." or "FAIL ...".
-- Environment: SESSION_DIR (a folder that does not exist yet), VST3_UID, LV2_URI, PLUGIN_NAME.

local function check (passed, what)
    print ((passed and "ok " or "FAIL ") .. what)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("SESSION_DIR"), "dabrelle", 48000)
check (session ~= nil, "session created")
check (Session:nominal_sample_rate () == 48000, "session runs at 48 kHz")

local expected = os.getenv ("PLUGIN_NAME")
local formats = {
    { label = "VST3", id = os.getenv ("VST3_UID"), type = ARDOUR.PluginType.VST3 },
    { label = "LV2", id = os.getenv ("LV2_URI"), type = ARDOUR.PluginType.LV2 },
}

for _, f in ipairs (formats) do
    local listed = false
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == f.type and info.unique_id == f.id then
            listed = info.name == expected
        end
    end
    check (listed, f.label .. " listed by the host as " .. expected)

    local track = Session:new_audio_track (2, 2, nil, 1, "Voice " .. f.label,
                                           ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, f.id, f.type, "")
    check (not proc:isnil (), f.label .. " instantiated")

    if not proc:isnil () then
        track:add_processor_by_index (proc, 0, nil, true)
        local insert = proc:to_insert ()
        local plugin = insert:plugin (0)
        check (plugin:name () == expected, f.label .. " name is " .. plugin:name ())
        check (insert:signal_latency () == 240, f.label .. " latency " .. insert:signal_latency () .. " samples at 48 kHz (240 expected)")

        if f.type == ARDOUR.PluginType.VST3 then
            -- Parameter 2 is Amount (0 to 100 %); the host speaks normalised values.
            local index = 2
            check (plugin:parameter_label (index) == "Amount", "VST3 parameter 2 is " .. plugin:parameter_label (index))
            check (ARDOUR.LuaAPI.set_processor_param (proc, index, 0.33), "VST3 host sets Amount to 0.33")
            local value = ARDOUR.LuaAPI.get_processor_param (proc, index)
            check (math.abs (value - 0.33) < 1e-6, "VST3 Amount reads back " .. value)
        else
            -- The LV2's controls are ports the host sets in the parameter's own unit (%). The
            -- host numbers its parameters in the order of the control ports among all ports.
            local index, controls = -1, 0
            for port = 0, plugin:parameter_count () - 1 do
                if plugin:parameter_is_control (port) then
                    if plugin:parameter_is_input (port) and plugin:parameter_label (port) == "Amount" then
                        index = controls
                    end
                    controls = controls + 1
                end
            end
            check (index >= 0, "LV2 has an Amount control port (host parameter " .. index .. ")")
            check (ARDOUR.LuaAPI.set_processor_param (proc, index, 33), "LV2 host sets Amount to 33")
            local value = ARDOUR.LuaAPI.get_processor_param (proc, index)
            check (math.abs (value - 33) < 1e-6, "LV2 Amount reads back " .. value)
        end
    end
end

-- Let the engine run the plug-ins for a while, then save: the VST3's own state goes into the
-- session file and the LV2's into the session's plugins folder, where the caller looks for
-- the Amount the host set.
ARDOUR.LuaAPI.usleep (500000)
check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
close_session ()
print ("done")
quit ()
