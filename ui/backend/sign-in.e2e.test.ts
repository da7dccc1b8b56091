// @vitest-environment node
// Node's own fetch talks to the loopback server; a DOM environment would add browser CORS rules.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { authApi } from "./auth-api";
import { overrideBackendUrlForTests } from "./base-url";
import { extProfileApi } from "./ext-profile-api";
import { profileApi } from "./profile-api";
import { getAccessToken } from "./session-tokens";
import { installFakeKeyring } from "./testing/fake-keyring";
import { SERVER_BINARY, serverBinaryExists, startTestServer } from "./testing/server-process";
import type { TestServer } from "./testing/server-process";

const PHONE = "+15550100123";
// Past the server's 15-minute access token lifetime, well within the refresh token's.
const PAST_ACCESS_LIFETIME_MS = 16 * 60 * 1000;
const SERVER_TEST_LIMIT_MS = 60_000;

const present = serverBinaryExists();
if (!present) {
  console.warn(`Skipping the sign-in end-to-end test: no server binary at ${SERVER_BINARY} (cmake --build --preset debug --target tavelo-server)`);
}

describe.skipIf(!present)(`sign-in against the real server (${SERVER_BINARY})`, () => {
  let server: TestServer;

  beforeAll(async () => {
    server = await startTestServer();
    overrideBackendUrlForTests(server.url);
  }, SERVER_TEST_LIMIT_MS);

  afterAll(async () => {
    overrideBackendUrlForTests(undefined);
    await server?.stop();
  }, SERVER_TEST_LIMIT_MS);

  it(
    "signs in with the texted code, stores the tokens and renews an expired access token once",
    async () => {
      const keyring = installFakeKeyring();
      const realFetch = globalThis.fetch;
      const sent: string[] = [];
      vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) => {
        sent.push(`${init?.method ?? "GET"} ${String(input).slice(server.url.length)}`);
        return realFetch(input, init);
      });

      await authApi.requestOtp(PHONE);
      const signedIn = await authApi.verifyOtp(PHONE, await server.lastCodeSentTo(PHONE));

      expect(signedIn.accessToken).toEqual(expect.any(String));
      expect(await getAccessToken()).toBe(signedIn.accessToken);
      expect(Object.fromEntries(keyring.store)).toEqual({
        accessToken: signedIn.accessToken,
        refreshToken: signedIn.refreshToken,
      });
      expect((await profileApi.getProfile()).phoneNumber).toBe(PHONE);

      await server.advanceClock(PAST_ACCESS_LIFETIME_MS);
      sent.length = 0;
      await extProfileApi.updateProfile({ bio: "Renewed on the way" });

      expect(sent).toEqual(["PUT /api/users/profile", "POST /api/auth/refresh", "PUT /api/users/profile"]);
      const renewed = await getAccessToken();
      expect(renewed).not.toBe(signedIn.accessToken);
      expect(keyring.store.get("accessToken")).toBe(renewed);
      expect((await profileApi.getProfile()).bio).toBe("Renewed on the way");
    },
    SERVER_TEST_LIMIT_MS,
  );
});
