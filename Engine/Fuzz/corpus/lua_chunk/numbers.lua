math.randomseed(7)
local n = math.random(1, 10) + math.floor(2.5) % 3
return bit32.band(n, 0xff), ("abc"):sub(-2), select("#", 1, 2), 2^31, -1e30 / 1
