/** A venue's logo as a rounded square, or a placeholder with an icon of the same size. */
import type { ReactNode } from "react";
import type { MediaLink } from "../backend/index";

const SIZES = { 40: "size-10", 48: "size-12", 64: "size-16" } as const;

export function VenueLogo({
  logo,
  size,
  placeholder,
}: {
  logo: MediaLink | null | undefined;
  size: keyof typeof SIZES;
  placeholder: ReactNode;
}) {
  const url = logo?.url;
  if (url) return <img src={url} alt="" className={`${SIZES[size]} shrink-0 rounded-lg object-cover`} />;
  return (
    <div
      aria-hidden="true"
      className={`${SIZES[size]} flex shrink-0 items-center justify-center rounded-lg bg-white/[0.06] text-quiet`}
    >
      {placeholder}
    </div>
  );
}
