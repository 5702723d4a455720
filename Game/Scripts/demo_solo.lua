-- The demo's stages of classic dialog content read by scripts. Demo.lua runs this file for its
-- global stage functions and lists them among its stages.

-- "solo item notes" stage: the authoring notes of demo_quay.dlg's solo item "Farewell", which
-- its exchange carries, come back category and text, in note order; a name that matches no solo
-- item gives nothing.
function DemoSoloItemNotes()
    local notes = DialogGetSoloItemNotes("demo_quay.dlg", "Farewell")
    assert(type(notes) == "table", "no notes for the solo item Farewell")
    local texts = {}
    for index, note in ipairs(notes) do
        texts[index] = note.category .. ": " .. note.text
    end
    local listed = table.concat(texts, " / ")
    assert(listed == "Staging: The guide waves from the quay's end / Voice: Warm, unhurried",
        "the solo item's notes are " .. listed)
    assert(DialogGetSoloItemNotes("demo_quay.dlg", "Nobody") == nil, "notes for a solo item that is not there")
    print("Demo: solo item notes: " .. listed)
end
