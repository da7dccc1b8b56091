import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer } from "../../backend/testing/fake-fetch";
import { SignInScreen } from "./sign-in-screen";

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeAll(async () => {
  // The request layer adopts the tokens of an accepted code through the bridge client, loaded on
  // demand; loaded here, it is ready within a timer turn.
  await import("../../backend/native-bridge");
});
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Signs in up to the accepted code. */
async function enterAcceptedCode() {
  installFakeFetch((request) =>
    request.path === "/api/auth/verify-otp"
      ? jsonAnswer(200, { accessToken: "a1", refreshToken: "r1" })
      : jsonAnswer(200, {}),
  );
  fireEvent.change(screen.getByLabelText("Phone Number"), { target: { value: "5550100123" } });
  fireEvent.click(screen.getByRole("button", { name: "Continue" }));
  // The number's success shows, the phone step fades out and the code step comes in.
  await advance(2_000);
  fireEvent.paste(screen.getByRole("group", { name: "Verification code" }), {
    clipboardData: { getData: () => "123456" },
  });
  await advance(0);
  await act(() => vi.waitFor(() => screen.getByText("Verified successfully!")));
}

it.each([
  { case: "a keyring that answers at once", keptAfterMs: 50, signedInAfterMs: 800 },
  { case: "a slow keyring", keptAfterMs: 1_300, signedInAfterMs: 1_300 },
])(
  "keeps the session while the success shows and opens the frame after the pause and the keeping ($case)",
  async ({ keptAfterMs, signedInAfterMs }) => {
    let acceptedAt = 0;
    const onVerified = vi.fn(() => {
      acceptedAt = Date.now();
      return new Promise<void>((resolve) => setTimeout(resolve, keptAfterMs));
    });
    const onSignIn = vi.fn();
    render(<SignInScreen onVerified={onVerified} onSignIn={onSignIn} />);
    await enterAcceptedCode();

    expect(onVerified).toHaveBeenCalledExactlyOnceWith("a1", "r1");
    await advance(acceptedAt + signedInAfterMs - 1 - Date.now());
    expect(onSignIn).not.toHaveBeenCalled();
    await advance(1);
    expect(onSignIn).toHaveBeenCalledOnce();
  },
);

it("opens the frame after the pause when the keyring fails to keep the session", async () => {
  const onSignIn = vi.fn();
  render(<SignInScreen onVerified={() => Promise.reject(new Error("the keyring is locked"))} onSignIn={onSignIn} />);
  await enterAcceptedCode();
  await advance(800);
  expect(onSignIn).toHaveBeenCalledOnce();
});
