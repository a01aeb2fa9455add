// Line and filled icons of the culling and review views, drawn in the current text colour.

import { createElement, type ReactElement, type ReactNode, type SVGProps } from "react";

export interface IconProps {
  size: number;
  strokeWidth?: number;
  className?: string;
}

type FrameProps = Omit<IconProps, "strokeWidth"> & { children?: ReactNode };

/** The 24-unit square every icon is drawn in, with the paint of its kind. */
function Frame({ size, className, children, ...paint }: FrameProps & SVGProps<SVGSVGElement>) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      {...paint}
    >
      {children}
    </svg>
  );
}

function Line({ strokeWidth = 2, ...frame }: IconProps & { children?: ReactNode }) {
  return (
    <Frame
      {...frame}
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
    />
  );
}

function Filled(frame: FrameProps) {
  return <Frame {...frame} fill="currentColor" />;
}

/** An icon drawn with lines: `shapes` inside the line-icon frame. */
const lineIcon = (...shapes: ReactElement[]) =>
  function LineIcon(p: IconProps) {
    return createElement(Line, p, ...shapes);
  };

export const HouseIcon = lineIcon(<path d="M3 10.5 12 3l9 7.5" />, <path d="M5 9.5V21h14V9.5" />);

export const StarIcon = ({ size, className }: IconProps) => (
  <Filled size={size} className={className}>
    <path
      stroke="currentColor"
      strokeWidth={1}
      strokeLinejoin="round"
      d="M12 2.5l2.94 5.96 6.56.95-4.75 4.63 1.12 6.54L12 17.5l-5.87 3.08 1.12-6.54L2.5 9.41l6.56-.95z"
    />
  </Filled>
);

/** The review screen's folder, filled. */
export const FilledFolderIcon = ({ size, className }: IconProps) => (
  <Filled size={size} className={className}>
    <path d="M3 6.5A2.5 2.5 0 0 1 5.5 4h4.1a2 2 0 0 1 1.5.7l1.3 1.6h6.1A2.5 2.5 0 0 1 21 8.8v8.7a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 17.5z" />
  </Filled>
);

export const CheckIcon = lineIcon(<path d="M20 6 9 17l-5-5" />);

export const CrossIcon = lineIcon(<path d="M18 6 6 18M6 6l12 12" />);

export const GearIcon = lineIcon(
  <circle cx="12" cy="12" r="3" />,
  <path d="M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.65 1.65 0 0 0 4.68 15a1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.65 1.65 0 0 0 9 4.68a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.65 1.65 0 0 0 19.4 9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 1 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z" />,
);

export const TrashIcon = lineIcon(<path d="M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6M10 11v6M14 11v6" />);

export const RotateLeftIcon = lineIcon(
  <path d="M3 12a9 9 0 1 0 3-6.7L3 8" />,
  <path d="M3 3v5h5" />,
);

export const RotateRightIcon = lineIcon(
  <path d="M21 12a9 9 0 1 1-3-6.7L21 8" />,
  <path d="M21 3v5h-5" />,
);

export const ChevronLeftIcon = lineIcon(<path d="m15 18-6-6 6-6" />);

export const ChevronRightIcon = lineIcon(<path d="m9 18 6-6-6-6" />);

export const FolderIcon = lineIcon(
  <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />,
);

export const FeatureRequestIcon = lineIcon(
  <path d="M21 12a8 8 0 0 1-11.6 7.1L4 20.5l1.4-4.9A8 8 0 1 1 21 12z" />,
  <path d="M12 8v4M12 15.5v.01" />,
);

export const LayoutIcon = lineIcon(
  <rect x="3" y="3" width="18" height="18" rx="3" />,
  <path d="M3 9h18M9 9v12" />,
);

export const UploadIcon = lineIcon(
  <path d="M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3" />,
  <path d="M12 15V4M7 9l5-5 5 5" />,
);

export const MagnifierIcon = lineIcon(<circle cx="11" cy="11" r="7" />, <path d="m20 20-4-4" />);
