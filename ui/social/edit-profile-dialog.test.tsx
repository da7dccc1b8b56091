import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { UserRecord } from "../backend/index";
import { installFakeFetch, jsonAnswer, routes, sentJson } from "../backend/testing/fake-fetch";
import type { FakeHandler } from "../backend/testing/fake-fetch";
import { appQueryCache } from "../frame/query-cache";
import { EditProfileDialog } from "./edit-profile-dialog";
import { profileFormError, typedBio, typedUserName } from "./profile-form";

afterEach(() => {
  cleanup();
  appQueryCache.clear();
});

const PROFILE: UserRecord = { id: 4, firstName: "Ana", lastName: "Silva", userName: "Ana_B", email: null, bio: "" };

function showDialog(handler: FakeHandler, profile: UserRecord = PROFILE) {
  const requests = installFakeFetch(handler);
  const onClose = vi.fn();
  render(
    <QueryClientProvider client={appQueryCache}>
      <EditProfileDialog profile={profile} onClose={onClose} />
    </QueryClientProvider>,
  );
  return { requests, onClose };
}

const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

describe("the profile form rules", () => {
  it.each([
    ["Ana.Bell", "anabell"],
    ["DJ Ana_9!", "djana_9"],
    ["é-x", "x"],
  ])("user name typed as %s becomes %s", (typed, kept) => {
    expect(typedUserName(typed)).toBe(kept);
  });

  it.each([
    ["a stored user name with capitals", { userName: "Ana_B", email: "" }, ""],
    [
      "a user name still holding a dot",
      { userName: "ana.b", email: "" },
      "Username can only contain letters, numbers, and underscores",
    ],
    ["an e-mail without a dot after the @", { userName: "", email: "ana@mail" }, "Invalid email address"],
    ["an e-mail with a space", { userName: "", email: "an a@mail.com" }, "Invalid email address"],
    ["a well-formed e-mail", { userName: "", email: "ana@mail.com" }, ""],
    ["an empty e-mail", { userName: "", email: "" }, ""],
  ])("%s", (_case, fields, error) => {
    expect(profileFormError({ firstName: "", lastName: "", bio: "", ...fields })).toBe(error);
  });

  it("cuts a bio at 150 characters", () => {
    expect(typedBio("x".repeat(200))).toHaveLength(150);
  });
});

describe("the edit dialog", () => {
  it("lower-cases the user name as it is typed and drops what a user name cannot hold", () => {
    showDialog(() => jsonAnswer(200, {}));
    type("Username", "Ana.Bell");
    expect(field("Username").value).toBe("anabell");
  });

  it("counts the bio up to 150/150 and takes nothing more", () => {
    showDialog(() => jsonAnswer(200, {}));
    type("Bio", "y".repeat(149));
    expect(screen.getByTestId("bio-counter").textContent).toBe("149/150");
    type("Bio", "y".repeat(160));
    expect(screen.getByTestId("bio-counter").textContent).toBe("150/150");
    type("Bio", `${"y".repeat(150)}z`);
    expect(field("Bio").value).toBe("y".repeat(150));
  });

  it("refuses a malformed e-mail without sending anything", () => {
    const { requests } = showDialog(() => jsonAnswer(200, {}));
    type("Email", "ana@mail");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.getByRole("alert").textContent).toBe("Invalid email address");
    expect(requests).toEqual([]);
  });

  it("sends all five fields as they stand, reloads the profile and closes", async () => {
    const { requests, onClose } = showDialog(
      routes({ "PUT /api/users/profile": jsonAnswer(200, {}), "GET /api/auth/me": jsonAnswer(200, {}) }),
    );
    type("First Name", " Ana ");
    type("Email", "ana@mail.com");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sentJson(requests[0])).toEqual({
      firstName: " Ana ",
      lastName: "Silva",
      userName: "Ana_B",
      email: "ana@mail.com",
      bio: "",
    });
  });

  it.each([
    ["the backend's message", jsonAnswer(409, { message: "Username is taken" }), "Username is taken"],
    ["the status when the backend gives no reason", new Response("", { status: 500 }), "Request failed: 500"],
  ])("shows %s when saving fails and stays open", async (_case, answer, message) => {
    const { onClose } = showDialog(() => answer.clone());
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect((await screen.findByRole("alert")).textContent).toBe(message);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("uploads a chosen picture through the upload address, confirms it and closes", async () => {
    const { requests, onClose } = showDialog(
      routes({
        "POST /api/users/avatar/presigned-url": jsonAnswer(200, {
          fileId: "f1",
          presignedUrl: "http://storage.test/put/f1",
        }),
        "PUT http://storage.test/put/f1": jsonAnswer(200, {}),
        "POST /api/users/avatar/confirm": jsonAnswer(200, { avatar: { url: "http://m/a.png" } }),
        "GET /api/auth/me": jsonAnswer(200, {}),
      }),
    );
    const file = new File(["png"], "me.png", { type: "image/png" });
    fireEvent.change(field("Avatar image"), { target: { files: [file] } });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(requests.slice(0, 3).map((request) => `${request.method} ${request.path}`)).toEqual([
      "POST /api/users/avatar/presigned-url",
      "PUT http://storage.test/put/f1",
      "POST /api/users/avatar/confirm",
    ]);
    expect(sentJson(requests[0])).toEqual({ contentType: "image/png", fileName: "me.png" });
    expect(sentJson(requests[2])).toEqual({ fileId: "f1" });
  });

  it("says why an upload failed and stays open", async () => {
    const { onClose } = showDialog(
      routes({ "POST /api/users/avatar/presigned-url": jsonAnswer(415, { message: "Images only" }) }),
    );
    fireEvent.change(field("Avatar image"), { target: { files: [new File(["x"], "a.gif", { type: "image/gif" })] } });
    expect((await screen.findByRole("alert")).textContent).toBe("Images only");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("closes without saving from Cancel and from the backdrop", () => {
    const { requests, onClose } = showDialog(() => jsonAnswer(200, {}));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(requests).toEqual([]);
  });
});
