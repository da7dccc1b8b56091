import { beforeEach, describe, expect, it } from "vitest";
import { sessionsApi } from "./sessions-api";
import { clearTokens } from "./session-tokens";
import { installFakeFetch, jsonAnswer } from "./testing/fake-fetch";

beforeEach(async () => {
  await clearTokens();
});

describe("the sessions group", () => {
  it.each([
    ["lists the sessions", () => sessionsApi.getSessions(), "GET", "/api/auth/sessions"],
    ["signs one session out", () => sessionsApi.revokeSession(42), "DELETE", "/api/auth/sessions/42"],
    [
      "keeps an odd id inside its segment",
      () => sessionsApi.revokeSession("a/b?c"),
      "DELETE",
      "/api/auth/sessions/a%2Fb%3Fc",
    ],
  ])("%s", async (_case, call, method, path) => {
    const requests = installFakeFetch();
    await call();
    expect(requests.map((request) => [request.method, request.path, request.body])).toEqual([
      [method, path, undefined],
    ]);
  });

  it("hands the backend's refusal on as its message", async () => {
    installFakeFetch(() => jsonAnswer(400, { message: "Use Log Out to end this session" }));
    await expect(sessionsApi.revokeSession(1)).rejects.toThrow("Use Log Out to end this session");
  });
});
