import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { getAccessToken, setTokens } from "../backend/index";
import type { UserRecord } from "../backend/index";
import { installFakeFetch, jsonAnswer, routes } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { deviceName } from "./device-name";
import { reloadInterface } from "./reload-interface";
import { SettingsDialog } from "./settings-dialog";

vi.mock("./reload-interface", () => ({ reloadInterface: vi.fn() }));

afterEach(() => {
  cleanup();
  appQueryCache.clear();
  vi.mocked(reloadInterface).mockClear();
});

const CHROME_LINUX =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/140.0.0.0 Safari/537.36";
const SAFARI_MAC =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15";
const FIREFOX_WINDOWS = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0";

const hoursAgo = (hours: number) => new Date(Date.now() - hours * 3_600_000).toISOString();

function sessionsAnswer() {
  return {
    sessions: [
      { id: 11, deviceInfo: { userAgent: SAFARI_MAC }, createdAt: "2026-03-01T10:00:00Z", lastUsedAt: hoursAgo(3) },
      {
        id: 10,
        deviceInfo: { platform: "web", userAgent: CHROME_LINUX },
        createdAt: "2026-03-02T10:00:00Z",
        lastUsedAt: hoursAgo(0),
        isCurrent: true,
      },
    ],
  };
}

function showSettings(profile: UserRecord, extra: Parameters<typeof routes>[0] = {}) {
  const requests = installFakeFetch(
    routes({ "GET /api/auth/sessions": () => jsonAnswer(200, sessionsAnswer()), ...extra }),
  );
  const onClose = vi.fn();
  render(
    <QueryClientProvider client={appQueryCache}>
      <SettingsDialog profile={profile} onClose={onClose} />
    </QueryClientProvider>,
  );
  return { requests, onClose };
}

const rowValue = (label: string) => screen.getByText(label).parentElement?.textContent?.slice(label.length);

describe("a session's device", () => {
  it.each([
    [{ userAgent: CHROME_LINUX }, "Chrome on Linux"],
    [{ userAgent: SAFARI_MAC }, "Safari on macOS"],
    [{ userAgent: FIREFOX_WINDOWS }, "Firefox on Windows"],
    [
      { userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Version/17.0 Mobile Safari/604.1" },
      "Safari on iOS",
    ],
    [{ userAgent: "Mozilla/5.0 (Linux; Android 14) Chrome/126.0 Mobile Safari/537.36 EdgA/126.0" }, "Edge on Android"],
    [{ userAgent: "", platform: "web" }, "Unknown device (web)"],
    [null, "Unknown device"],
  ])("%j reads as %s", (device, name) => {
    expect(deviceName(device)).toBe(name);
  });
});

describe("the settings", () => {
  it("shows the account facts, or what stands in for them", async () => {
    showSettings({ email: null, phoneNumber: "+15550100100", role: null });
    expect(rowValue("Email")).toBe("Not set");
    expect(rowValue("Phone")).toBe("+15550100100");
    expect(rowValue("Role")).toBe("user");
    expect(rowValue("Version")).toBe("1.0.0");
    await waitFor(() => expect(rowValue("Active Sessions")).toBe("2"));
  });

  it.each([
    ["Help Center", "https://tavelo.app/help"],
    ["Contact Us", "mailto:support@tavelo.app"],
    ["Report a Problem", "mailto:support@tavelo.app?subject=Bug%20Report"],
    ["Terms of Service", "https://tavelo.app/terms"],
    ["Privacy Policy", "https://tavelo.app/privacy"],
  ])("%s opens %s outside the app", async (label, url) => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    showSettings({});
    fireEvent.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(open).toHaveBeenCalledWith(url, "_blank", "noopener"));
  });

  it("logs out by erasing the tokens and starting the interface afresh", async () => {
    await setTokens("access", "refresh");
    showSettings({});
    fireEvent.click(screen.getByRole("button", { name: "Log Out" }));
    await waitFor(() => expect(reloadInterface).toHaveBeenCalled());
    expect(await getAccessToken()).toBeNull();
  });
});

describe("the active sessions", () => {
  async function openSessions(extra: Parameters<typeof routes>[0] = {}) {
    const shown = showSettings({}, extra);
    fireEvent.click(screen.getByRole("button", { name: /Active Sessions/ }));
    await screen.findByRole("heading", { name: "Active Sessions" });
    return shown;
  }

  it("lists this device first, marked, and offers to sign out only the others", async () => {
    await openSessions();
    const rows = within(await screen.findByRole("list", { name: "Active sessions" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "Chrome on LinuxThis deviceSigned in Mar 2, 2026 \u00b7 Last active Just now",
      "Safari on macOSSigned in Mar 1, 2026 \u00b7 Last active 3h agoSign out",
    ]);
    expect(screen.getAllByRole("button", { name: /^Sign out/ })).toHaveLength(1);
  });

  it("signs another session out at once and shows the list without it", async () => {
    let revoked = false;
    const { requests } = await openSessions({
      "GET /api/auth/sessions": () => {
        const answer = sessionsAnswer();
        return jsonAnswer(200, revoked ? { sessions: answer.sessions.slice(1) } : answer);
      },
      "DELETE /api/auth/sessions/11": () => {
        revoked = true;
        return jsonAnswer(200, { revoked: true });
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Sign out Safari on macOS" }));
    await waitFor(() => expect(screen.queryByText("Safari on macOS")).toBeNull());
    expect(requests.filter((request) => request.method === "DELETE").map((request) => request.path)).toEqual([
      "/api/auth/sessions/11",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Back to settings" }));
    await waitFor(() => expect(rowValue("Active Sessions")).toBe("1"));
  });

  it("says so when a session cannot be signed out", async () => {
    await openSessions({ "DELETE /api/auth/sessions/11": jsonAnswer(404, { message: "Session not found" }) });
    fireEvent.click(await screen.findByRole("button", { name: "Sign out Safari on macOS" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not sign this session out: Session not found");
  });

  it("says so when the list cannot be loaded, and tries again on request", async () => {
    let answers = 0;
    await openSessions({
      "GET /api/auth/sessions": () => (++answers <= 2 ? jsonAnswer(500, {}) : jsonAnswer(200, sessionsAnswer())),
    });
    expect(await screen.findByText("Could not load your sessions", {}, { timeout: 3_000 })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Chrome on Linux")).toBeDefined();
  });
});
