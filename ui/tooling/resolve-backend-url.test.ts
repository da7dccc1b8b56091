import { describe, expect, it } from "vitest";
import { BACKEND_URL } from "../backend/index";
import { BackendUrlError, DEFAULT_BACKEND_URL, resolveBackendUrl } from "./resolve-backend-url";

describe("resolveBackendUrl", () => {
  it.each([
    [undefined, DEFAULT_BACKEND_URL],
    ["", DEFAULT_BACKEND_URL],
    ["   ", DEFAULT_BACKEND_URL],
    ["https://api.tavelo.example", "https://api.tavelo.example"],
    ["https://api.tavelo.example/", "https://api.tavelo.example"],
    ["https://api.tavelo.example:8443/tavelo/", "https://api.tavelo.example:8443/tavelo"],
    ["HTTPS://API.Tavelo.Example", "https://api.tavelo.example"],
    ["http://127.0.0.1:8787", "http://127.0.0.1:8787"],
    ["http://127.45.6.7:9000/", "http://127.45.6.7:9000"],
    ["http://localhost:3000", "http://localhost:3000"],
    ["http://LOCALHOST", "http://localhost"],
    ["http://[::1]:8787", "http://[::1]:8787"],
    ["http://[0:0:0:0:0:0:0:1]:8787", "http://[::1]:8787"],
    ["http://127.1:8787", "http://127.0.0.1:8787"],
  ])("accepts %j as %s", (raw, expected) => {
    expect(resolveBackendUrl(raw)).toBe(expected);
  });

  it.each([
    ["http://api.tavelo.example", /plain http:\/\/ is allowed only for loopback hosts/],
    ["http://10.0.0.5:8787", /only for loopback hosts/],
    ["http://128.0.0.1", /only for loopback hosts/],
    ["http://localhost.evil.example", /only for loopback hosts/],
    ["http://127.0.0.1.nip.io", /only for loopback hosts/],
    ["http://[::2]", /only for loopback hosts/],
    ["ftp://127.0.0.1", /scheme must be https/],
    ["ws://localhost:8787", /scheme must be https/],
    ["api.tavelo.example", /not a valid absolute URL/],
    ["https://", /not a valid absolute URL/],
    ["https://api.tavelo.example:99999", /not a valid absolute URL/],
    ["https://user:secret@api.tavelo.example", /user name or password/],
    ["https://api.tavelo.example/?v=1", /query or fragment/],
    ["https://api.tavelo.example/#top", /query or fragment/],
  ])("refuses %j", (raw, why) => {
    expect(() => resolveBackendUrl(raw)).toThrow(BackendUrlError);
    expect(() => resolveBackendUrl(raw)).toThrow(why);
    expect(() => resolveBackendUrl(raw)).toThrow(`TAVELO_BACKEND_URL "${raw}"`);
  });

  it("gives the tests the same base URL as the build", () => {
    expect(BACKEND_URL).toBe(resolveBackendUrl(process.env["TAVELO_BACKEND_URL"]));
  });
});
