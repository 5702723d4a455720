local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
return coroutine.resume(co, 1), coroutine.resume(co, 5)
