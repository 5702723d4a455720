local s = string.format("%d %x %5.2f %q", 12, 255, 1.5, "a\n")
return s:gsub("%d+", function(d) return d * 2 end)
