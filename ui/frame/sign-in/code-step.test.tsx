import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonAnswer, sentJson } from "../../backend/testing/fake-fetch";
import { CodeStep } from "./code-step";

const PHONE = "+15550100123";
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const boxes = () => screen.getAllByLabelText<HTMLInputElement>(/^Digit \d$/);
const values = () => boxes().map((box) => box.value);
const paste = (text: string) =>
  fireEvent.paste(screen.getByRole("group", { name: "Verification code" }), { clipboardData: { getData: () => text } });

beforeAll(async () => {
  // Adopting tokens loads the bridge client on demand; loaded here, it is ready within a timer turn.
  await import("../../backend/native-bridge");
});
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderStep() {
  const onSuccess = vi.fn();
  render(<CodeStep phoneNumber={PHONE} onSuccess={onSuccess} onBack={() => undefined} />);
  return onSuccess;
}

describe("CodeStep", () => {
  it("fills the boxes from a pasted code, verifies it and hands the tokens on at once", async () => {
    const requests = installFakeFetch(() => jsonAnswer(200, { accessToken: "a1", refreshToken: "r1" }));
    const onSuccess = renderStep();
    paste("Code: 123-456");
    expect(values()).toEqual(["1", "2", "3", "4", "5", "6"]);
    expect(document.activeElement).toBe(boxes()[5]);
    // Adopting the tokens loads the native bridge module, which takes more than a timer turn.
    await flush();
    await act(() => vi.waitFor(() => screen.getByText("Verified successfully!")));

    expect(requests.map((request) => request.path)).toEqual(["/api/auth/verify-otp"]);
    expect(sentJson(requests[0])).toMatchObject({ phoneNumber: PHONE, code: "123456" });
    expect(screen.getByText("Verified successfully!")).toBeDefined();
    expect(boxes().every((box) => box.disabled)).toBe(true);
    // The pause that lets the success show is the screen's: the tokens are kept meanwhile.
    expect(onSuccess).toHaveBeenCalledOnce();
    expect(onSuccess).toHaveBeenCalledWith("a1", "r1");
  });

  it.each(["12345", "code 1 2 3 4 5", ""])("ignores a paste without six digits (%j)", async (text) => {
    const requests = installFakeFetch();
    renderStep();
    paste(text);
    await flush();
    expect(values()).toEqual(["", "", "", "", "", ""]);
    expect(requests).toEqual([]);
  });

  it("takes digits one at a time, moving on, and steps back on backspace in an empty box", () => {
    installFakeFetch();
    renderStep();
    fireEvent.change(boxes()[0]!, { target: { value: "7" } });
    expect(document.activeElement).toBe(boxes()[1]);
    fireEvent.change(boxes()[1]!, { target: { value: "x" } });
    expect(values()[1]).toBe("");
    fireEvent.keyDown(boxes()[1]!, { key: "Backspace" });
    expect(document.activeElement).toBe(boxes()[0]);
    expect(values()[0]).toBe("7");
  });

  it("after a wrong code shows the message, empties the boxes and refocuses the first 600 ms later", async () => {
    installFakeFetch(() => jsonAnswer(400, { message: "Invalid code: 4 attempts left" }));
    const onSuccess = renderStep();
    await advance(400);
    "987654".split("").forEach((digit, index) => fireEvent.change(boxes()[index]!, { target: { value: digit } }));
    await flush();

    expect(screen.getByRole("alert").textContent).toBe("Invalid code: 4 attempts left");
    expect(values()).toEqual(["", "", "", "", "", ""]);
    expect(document.activeElement).not.toBe(boxes()[0]);
    await advance(600);
    expect(document.activeElement).toBe(boxes()[0]);
    await advance(100);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it("offers a resend after 30 seconds and starts the countdown again once it is sent", async () => {
    const requests = installFakeFetch(() => jsonAnswer(200, {}));
    renderStep();
    expect(screen.getByText("Resend in 30s")).toBeDefined();
    await advance(30_000);
    fireEvent.click(screen.getByRole("button", { name: "Resend" }));
    await flush();
    expect(sentJson(requests[0])).toEqual({ phoneNumber: PHONE });
    expect(screen.getByText("Resend in 30s")).toBeDefined();
  });
});
