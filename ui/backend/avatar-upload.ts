import { extProfileApi } from "./ext-profile-api";

/** A chosen image: its bytes, media type and name (a browser File fits). */
export interface AvatarFile extends Blob {
  readonly name: string;
}

/**
 * Uploads a new avatar: ask for an upload address, PUT the bytes straight to storage, then let the
 * backend confirm. The storage answer is not examined: the confirmation decides whether it counts.
 */
export async function uploadAvatar(file: AvatarFile): Promise<void> {
  const ticket = await extProfileApi.getAvatarPresignedUrl(file.type, file.name);
  const fileId = ticket.fileId;
  const presignedUrl = ticket.presignedUrl;
  if (fileId === undefined || fileId === null || !presignedUrl) {
    throw new Error("The backend handed out no upload address");
  }
  // Storage authenticates by the signed address itself; no bearer token leaves for it.
  await fetch(presignedUrl, { method: "PUT", headers: { "Content-Type": file.type }, body: file });
  await extProfileApi.confirmUpload(fileId);
}
