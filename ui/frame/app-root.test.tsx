import { render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { clearTokens } from "../backend/index";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import { installFakeKeyring } from "../backend/testing/fake-keyring";
import { AppRoot } from "./app-root";
import { appQueryCache } from "./query-cache";

afterEach(async () => {
  await clearTokens();
  appQueryCache.clear();
  vi.unstubAllGlobals();
});

it("returns to the sign-in screen and forgets what was loaded when the backend ends the session", async () => {
  const keyring = installFakeKeyring({ accessToken: "access-1", refreshToken: "refresh-1" });
  let signedOutElsewhere = false;
  installFakeFetch((request) => {
    if (request.path === "/api/auth/me") return jsonAnswer(200, { id: 7, firstName: "Ada" });
    if (request.path === "/api/auth/refresh") return jsonAnswer(401, { message: "Session was signed out" });
    if (signedOutElsewhere) return jsonAnswer(401, { message: "Access token was revoked" });
    if (request.path.startsWith("/api/feed")) return jsonAnswer(200, { items: [] });
    return jsonAnswer(200, {});
  });
  render(<AppRoot />);
  expect(await screen.findByText("No posts yet")).toBeDefined();
  expect(appQueryCache.getQueryCache().getAll().length).toBeGreaterThan(0);

  // Another device signs this one out; the next request is refused and so is the renewal.
  signedOutElsewhere = true;
  await appQueryCache.invalidateQueries();

  expect(await screen.findByRole("heading", { name: "Login/Signup" })).toBeDefined();
  expect(keyring.store.size).toBe(0);
  expect(appQueryCache.getQueryCache().getAll()).toEqual([]);
});
