-- A poller as the interface polls: every request carries the ETag of the last answer it was given
-- (tags turn over with time, so a fixed If-None-Match would go stale during a run). Appended to
-- bench/lib/wrk-report.lua; prints "FULL n" beside its RESULT line: answers that were not a 304.
local threads = {}
setup = function(thread) table.insert(threads, thread) end

full = 0
request = function() return wrk.format() end
response = function(status, headers, body)
  local tag = headers["ETag"] or headers["etag"]
  if tag then wrk.headers["If-None-Match"] = tag end
  if status ~= 304 then full = full + 1 end
end

local report = done
done = function(summary, latency, requests)
  report(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("full") end
  io.write(string.format("FULL %d\n", total))
end
