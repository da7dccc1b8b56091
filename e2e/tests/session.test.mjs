// The interface's request layer against the real backend, without a browser: sign-in with the
// texted code, the tokens kept in the shell's store, and one renewal once the access token expired.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { interfaceModules } from "../support/interface.mjs";
import { startServer } from "../support/server.mjs";

const PHONE = "+15550100123";
// Past the server's 15-minute access token lifetime, well within the refresh token's.
const PAST_ACCESS_LIFETIME_MS = 16 * 60 * 1000;
// Starting a sanitizer build of the server and preparing the interface's modules.
const SET_UP_LIMIT_MS = 60_000;
const TEST_LIMIT_MS = 60_000;

/** The shell's command bridge as the interface finds it on the window, holding tokens in memory. */
function installTokenStore() {
  const store = new Map();
  const invoke = async (command, args = {}) => {
    switch (command) {
      case "store_token":
        store.set(String(args.key), String(args.value));
        return null;
      case "get_token":
        return store.get(String(args.key)) ?? null;
      case "clear_tokens":
        store.clear();
        return null;
      default:
        throw new Error(`Unknown command ${command}`);
    }
  };
  globalThis.window = { __TAVELO__: { invoke } };
  return store;
}

/** Notes "METHOD /path" of every request the interface sends, and still sends it. */
function recordRequests(serverUrl) {
  const realFetch = globalThis.fetch;
  const sent = [];
  globalThis.fetch = (input, init) => {
    sent.push(`${init?.method ?? "GET"} ${String(input).slice(serverUrl.length)}`);
    return realFetch(input, init);
  };
  return { sent, restore: () => (globalThis.fetch = realFetch) };
}

describe("sign-in through the request layer against the real server", () => {
  let server;
  let modules;
  let backend;

  before(
    async () => {
      server = await startServer({ testClock: true });
      modules = await interfaceModules(server.url);
      backend = await modules.load("backend/index.ts");
    },
    { timeout: SET_UP_LIMIT_MS },
  );

  after(
    async () => {
      delete globalThis.window;
      await modules?.close();
      await server?.stop();
    },
    { timeout: TEST_LIMIT_MS },
  );

  it(
    "signs in with the texted code, stores the tokens and renews an expired access token once",
    { timeout: TEST_LIMIT_MS },
    async () => {
      const store = installTokenStore();
      const requests = recordRequests(server.url);
      try {
        await backend.authApi.requestOtp(PHONE);
        const signedIn = await backend.authApi.verifyOtp(PHONE, await server.nextCodeSentTo(PHONE));

        assert.equal(typeof signedIn.accessToken, "string");
        assert.equal(await backend.getAccessToken(), signedIn.accessToken);
        assert.deepEqual(Object.fromEntries(store), {
          accessToken: signedIn.accessToken,
          refreshToken: signedIn.refreshToken,
        });
        assert.equal((await backend.profileApi.getProfile()).phoneNumber, PHONE);

        await server.advanceClock(PAST_ACCESS_LIFETIME_MS);
        requests.sent.length = 0;
        await backend.extProfileApi.updateProfile({ bio: "Renewed on the way" });

        assert.deepEqual(requests.sent, ["PUT /api/users/profile", "POST /api/auth/refresh", "PUT /api/users/profile"]);
        const renewed = await backend.getAccessToken();
        assert.notEqual(renewed, signedIn.accessToken);
        assert.equal(store.get("accessToken"), renewed);
        assert.equal((await backend.profileApi.getProfile()).bio, "Renewed on the way");
      } finally {
        requests.restore();
      }
    },
  );
});
