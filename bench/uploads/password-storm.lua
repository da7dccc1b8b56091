-- Loops POST /api/auth/set-password and counts the answers by kind:
-- STATUS hashed(200) limited(429) busy(503) other timeouts
wrk.method = "POST"
wrk.body = '{"password":"correct horse battery staple"}'
wrk.headers["Content-Type"] = "application/json"

local threads = {}
setup = function(thread) table.insert(threads, thread) end
init = function() hashed, limited, busy, other = 0, 0, 0, 0 end
response = function(status)
  if status == 200 then hashed = hashed + 1
  elseif status == 429 then limited = limited + 1
  elseif status == 503 then busy = busy + 1
  else other = other + 1 end
end
done = function(summary)
  local totals = { 0, 0, 0, 0 }
  for _, t in ipairs(threads) do
    for i, name in ipairs({ "hashed", "limited", "busy", "other" }) do totals[i] = totals[i] + t:get(name) end
  end
  io.write(string.format("STATUS %d %d %d %d %d\n", totals[1], totals[2], totals[3], totals[4], summary.errors.timeout))
end
