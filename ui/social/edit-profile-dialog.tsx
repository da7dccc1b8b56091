/** Edits the names, user name, e-mail and bio, and changes the avatar. */
import { useMutation } from "@tanstack/react-query";
import { Camera } from "lucide-react";
import { useId, useRef, useState } from "react";
import type { ChangeEvent, ReactNode } from "react";
import type { UserRecord } from "../backend/index";
import { errorMessageOf } from "../frame/error-message";
import { Modal } from "../frame/modal";
import { Avatar, initialOf } from "./avatar";
import { BIO_LIMIT, bioLength, formFromProfile, profileFormError, typedBio, typedUserName } from "./profile-form";
import { avatarUploadMutation, saveProfileMutation } from "./social-queries";
import type { ProfileFields } from "./social-records";

export interface EditProfileDialogProps {
  profile: UserRecord;
  onClose: () => void;
}

const INPUT =
  "h-10 w-full rounded-lg border border-white/10 bg-white/[0.03] px-3 text-sm text-white placeholder:text-slate-400 focus:border-white/25 focus:outline-none";

function Field({
  label,
  htmlFor,
  aside,
  children,
}: {
  label: string;
  htmlFor: string;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between text-xs text-slate-400">
        <label htmlFor={htmlFor}>{label}</label>
        {aside}
      </div>
      {children}
    </div>
  );
}

export function EditProfileDialog({ profile, onClose }: EditProfileDialogProps) {
  const [fields, setFields] = useState<ProfileFields>(() => formFromProfile(profile));
  const [error, setError] = useState("");
  const save = useMutation(saveProfileMutation);
  const upload = useMutation(avatarUploadMutation);
  const fileInput = useRef<HTMLInputElement>(null);
  const ids = useId();
  const id = (name: string) => `${ids}-${name}`;
  const set = (name: keyof ProfileFields, value: string) => setFields((current) => ({ ...current, [name]: value }));

  const done = () => {
    const invalid = profileFormError(fields);
    setError(invalid);
    if (invalid !== "") return;
    save.mutate(fields, {
      onSuccess: onClose,
      onError: (failure) => setError(errorMessageOf(failure) || "Failed to save"),
    });
  };

  const chooseAvatar = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // The same file may be chosen again after a failure.
    event.target.value = "";
    if (file === undefined) return;
    setError("");
    upload.mutate(file, {
      onSuccess: onClose,
      onError: (failure) => setError(errorMessageOf(failure) || "Upload failed"),
    });
  };
  const openChooser = () => fileInput.current?.click();

  return (
    <Modal labelledBy={id("title")} onClose={onClose} panelClassName="max-h-[85vh] max-w-md overflow-y-auto">
      <div className="flex items-center justify-between border-b border-white/10 px-4 py-3">
        <button type="button" onClick={onClose} className="text-sm text-slate-300 hover:text-white">
          Cancel
        </button>
        <h2 id={id("title")} className="text-sm font-semibold text-white">
          Edit Profile
        </h2>
        <button
          type="button"
          onClick={done}
          disabled={save.isPending}
          className="text-sm font-semibold text-brand hover:text-brand-soft disabled:opacity-50"
        >
          {save.isPending ? "Saving..." : "Done"}
        </button>
      </div>
      <div className="flex flex-col gap-4 p-5">
        <div className="flex flex-col items-center gap-2">
          <button
            type="button"
            aria-label="Change avatar"
            onClick={openChooser}
            disabled={upload.isPending}
            className="group relative rounded-full"
          >
            <Avatar
              url={profile.avatar?.url}
              initial={initialOf(profile.firstName)}
              className="size-24 text-3xl ring-2 ring-white/10"
            />
            <span className="absolute inset-0 flex items-center justify-center rounded-full bg-black/60 text-white opacity-0 transition-opacity group-hover:opacity-100">
              <Camera size={22} aria-hidden="true" />
            </span>
          </button>
          <button
            type="button"
            onClick={openChooser}
            disabled={upload.isPending}
            className="text-sm font-medium text-brand hover:text-brand-soft disabled:opacity-50"
          >
            {upload.isPending ? "Uploading..." : "Change photo"}
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            aria-label="Avatar image"
            onChange={chooseAvatar}
            className="hidden"
          />
        </div>
        <Field label="First Name" htmlFor={id("first")}>
          <input
            id={id("first")}
            value={fields.firstName}
            onChange={(e) => set("firstName", e.target.value)}
            className={INPUT}
          />
        </Field>
        <Field label="Last Name" htmlFor={id("last")}>
          <input
            id={id("last")}
            value={fields.lastName}
            onChange={(e) => set("lastName", e.target.value)}
            className={INPUT}
          />
        </Field>
        <Field label="Username" htmlFor={id("user")}>
          <div className="relative">
            <span aria-hidden="true" className="absolute top-1/2 left-3 -translate-y-1/2 text-sm text-slate-400">
              @
            </span>
            <input
              id={id("user")}
              value={fields.userName}
              onChange={(e) => set("userName", typedUserName(e.target.value))}
              autoCapitalize="none"
              spellCheck={false}
              className={`${INPUT} pl-7`}
            />
          </div>
        </Field>
        <Field label="Email" htmlFor={id("email")}>
          <input
            id={id("email")}
            type="email"
            value={fields.email}
            onChange={(e) => set("email", e.target.value)}
            className={INPUT}
          />
        </Field>
        <Field
          label="Bio"
          htmlFor={id("bio")}
          aside={<span data-testid="bio-counter">{`${bioLength(fields.bio)}/${BIO_LIMIT}`}</span>}
        >
          <textarea
            id={id("bio")}
            rows={3}
            placeholder="Tell us about yourself"
            value={fields.bio}
            onChange={(e) => set("bio", typedBio(e.target.value))}
            className={`${INPUT} h-auto resize-none py-2`}
          />
        </Field>
        {error !== "" && (
          <p role="alert" className="text-sm text-red-400">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
