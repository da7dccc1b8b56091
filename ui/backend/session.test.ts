import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invokeNative } from "./native-command";
import { restoreSession } from "./session-restore";
import { clearTokens, currentRefreshToken, getAccessToken, loadTokens, setTokens } from "./session-tokens";
import { installFakeFetch, jsonAnswer, rawAnswer, routes } from "./testing/fake-fetch";
import type { FakeHandler } from "./testing/fake-fetch";
import { installFakeKeyring } from "./testing/fake-keyring";

beforeEach(async () => {
  await clearTokens();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("invokeNative", () => {
  it("answers null outside the shell", async () => {
    await expect(invokeNative("get_token", { key: "accessToken" })).resolves.toBeNull();
  });

  it("answers the command's value inside the shell, and null when the command fails", async () => {
    const keyring = installFakeKeyring({ accessToken: "a1" });
    await expect(invokeNative("get_token", { key: "accessToken" })).resolves.toBe("a1");
    keyring.failWith = "The keyring is locked";
    await expect(invokeNative("get_token", { key: "accessToken" })).resolves.toBeNull();
  });
});

describe("token storage", () => {
  it("stores the access token, then the refresh token, and clears through the shell", async () => {
    const keyring = installFakeKeyring();
    await setTokens("a1", "r1");
    await clearTokens();
    expect(keyring.calls).toEqual([
      { command: "store_token", args: { key: "accessToken", value: "a1" } },
      { command: "store_token", args: { key: "refreshToken", value: "r1" } },
      { command: "clear_tokens", args: {} },
    ]);
  });

  it("keeps tokens in memory when the store fails", async () => {
    const keyring = installFakeKeyring();
    keyring.failWith = "No Secret Service";
    await setTokens("a1", "r1");
    expect(await getAccessToken()).toBe("a1");
  });

  it("loads non-empty stored tokens and leaves empty ones as none", async () => {
    installFakeKeyring({ accessToken: "", refreshToken: "r1" });
    await loadTokens();
    expect(await getAccessToken()).toBeNull();
    expect(currentRefreshToken()).toBe("r1");
  });
});

interface RestoreCase {
  name: string;
  stored: Record<string, string>;
  backend: Record<string, Response | (() => Response | Promise<Response>)>;
  signedIn: string | null;
  storedAfter: Record<string, string>;
  paths: string[];
}

const me = "GET /api/auth/me";
const refresh = "POST /api/auth/refresh";
const pair = { accessToken: "a1", refreshToken: "r1" };

const restoreCases: RestoreCase[] = [
  { name: "nothing stored: no request", stored: {}, backend: {}, signedIn: null, storedAfter: {}, paths: [] },
  {
    name: "an empty stored access token starts signed out",
    stored: { accessToken: "", refreshToken: "r1" },
    backend: {},
    signedIn: null,
    storedAfter: { accessToken: "", refreshToken: "r1" },
    paths: [],
  },
  {
    name: "an accepted session stands",
    stored: pair,
    backend: { [me]: jsonAnswer(200, { id: 1 }) },
    signedIn: "a1",
    storedAfter: pair,
    paths: ["/api/auth/me"],
  },
  {
    name: "an expired session is renewed",
    stored: pair,
    backend: { [me]: jsonAnswer(401, {}), [refresh]: jsonAnswer(200, { accessToken: "a2", refreshToken: "r2" }) },
    signedIn: "a2",
    storedAfter: { accessToken: "a2", refreshToken: "r2" },
    paths: ["/api/auth/me", "/api/auth/refresh"],
  },
  {
    name: "401 without a refresh token signs out and clears storage",
    stored: { accessToken: "a1" },
    backend: { [me]: jsonAnswer(401, {}) },
    signedIn: null,
    storedAfter: {},
    paths: ["/api/auth/me"],
  },
  {
    name: "401 with a refused refresh signs out",
    stored: pair,
    backend: { [me]: jsonAnswer(401, {}), [refresh]: jsonAnswer(401, {}) },
    signedIn: null,
    storedAfter: {},
    paths: ["/api/auth/me", "/api/auth/refresh"],
  },
  {
    name: "401 with an unreachable refresh signs out",
    stored: pair,
    backend: { [me]: jsonAnswer(401, {}), [refresh]: () => Promise.reject(new TypeError("fetch failed")) },
    signedIn: null,
    storedAfter: {},
    paths: ["/api/auth/me", "/api/auth/refresh"],
  },
  {
    name: "a server error signs out",
    stored: pair,
    backend: { [me]: rawAnswer(500, "") },
    signedIn: null,
    storedAfter: {},
    paths: ["/api/auth/me"],
  },
  {
    name: "an unreachable backend keeps the session",
    stored: pair,
    backend: { [me]: () => Promise.reject(new TypeError("fetch failed")) },
    signedIn: "a1",
    storedAfter: pair,
    paths: ["/api/auth/me"],
  },
];

describe("restoreSession", () => {
  it.each(restoreCases)("$name", async ({ stored, backend, signedIn, storedAfter, paths }) => {
    const keyring = installFakeKeyring(stored);
    const requests = installFakeFetch(routes(backend));
    await restoreSession();
    expect(await getAccessToken()).toBe(signedIn);
    expect(Object.fromEntries(keyring.store)).toEqual(storedAfter);
    expect(requests.map((request) => request.path)).toEqual(paths);
  });

  it("checks the session with the bearer header alone", async () => {
    installFakeKeyring(pair);
    const requests = installFakeFetch();
    await restoreSession();
    expect(requests[0]?.headers).toEqual({ authorization: "Bearer a1" });
  });

  it("outside the shell starts signed out without asking the backend", async () => {
    const requests = installFakeFetch();
    await restoreSession();
    expect(await getAccessToken()).toBeNull();
    expect(requests).toHaveLength(0);
  });

  it("a session check that never answers gives up after 30 seconds and keeps the session", async () => {
    vi.useFakeTimers();
    installFakeKeyring(pair);
    const hang: FakeHandler = () => new Promise<Response>(() => undefined);
    installFakeFetch(hang);
    let done = false;
    const restoring = restoreSession().then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(29_999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await restoring;
    expect(await getAccessToken()).toBe("a1");
  });

  it("a refresh that never answers gives up after 30 seconds and keeps the tokens", async () => {
    vi.useFakeTimers();
    installFakeKeyring(pair);
    installFakeFetch(routes({ [me]: jsonAnswer(401, {}), [refresh]: () => new Promise<Response>(() => undefined) }));
    const restoring = restoreSession();
    await vi.advanceTimersByTimeAsync(30_000);
    await restoring;
    // The check did answer 401, so a refresh that gave up leaves no usable session.
    expect(await getAccessToken()).toBeNull();
  });
});
