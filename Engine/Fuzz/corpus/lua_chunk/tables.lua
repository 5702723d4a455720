local t = {1, 2, x = "y"}
for k, v in pairs(t) do t[k] = tostring(v) .. "!" end
return #t
